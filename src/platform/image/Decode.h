// Decoding encoded pictures (JPEG, PNG, HEIC/HEIF and AVIF, WebP, TIFF) into Images.
//
// Shared rules of every decoder:
// - the result is premultiplied RGBA at the file's pixel size, in sRGB: an
//   embedded RGB profile other than sRGB (Display P3 phone photos) is
//   converted once, here;
// - the image carries the file's orientation tag (pixels are not turned) and
//   its property dictionary, with "PixelWidth", "PixelHeight", "ColorModel",
//   "Depth" and "Orientation" set; an orientation outside 1–8 reads as 1;
// - a damaged or truncated file, an unknown format or a declared size above
//   `maxPixels` is refused with an error before any large allocation; a
//   picture is never returned half decoded; a flaw that loses no picture
//   data (stray bytes between JPEG segments) is a warning, and the picture
//   is returned with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"
#include "platform/image/Properties.h"
#include "platform/image/RowStream.h"
#include "platform/image/WideImage.h"

namespace vortana {

enum class ImageFormat { Unknown, Jpeg, Png, Heif, Webp, Tiff };

// The formats decodeImage reads, for messages.
inline constexpr const char* kKnownFormats = "JPEG, PNG, HEIC, AVIF, WebP, TIFF";

// More scans than any encoder writes (libjpeg-turbo's own advice); a file
// with more is refused before its decoding takes minutes.
inline constexpr int kMaxJpegScans = 500;

struct DecodeOptions {
  std::uint64_t maxPixels = 100'000'000;
};

struct DecodedImage {
  Image image;
  PropertyDictionary properties;
  ImageFormat format = ImageFormat::Unknown;
  std::string warning;  // what the decoder noticed but could show anyway
};

// The format the first bytes announce, whatever the file is called.
ImageFormat sniffFormat(std::span<const std::uint8_t> bytes);
// The uniform type identifier of a format ("public.jpeg", …).
const char* typeIdentifier(ImageFormat format);

Result<DecodedImage> decodeImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});
// Reads and decodes a file; errors name the file.
Result<DecodedImage> decodeImageFile(const std::filesystem::path& path, const DecodeOptions& options = {});

// Codec entry points behind decodeImage, one per format. They fill the image
// as straight (not premultiplied) RGBA and the ICC profile, if any.
struct RawDecode {
  Image image;
  std::vector<std::uint8_t> iccProfile;
  PropertyDictionary properties;  // only where the codec reads metadata itself
  bool hasAlpha = false;
  bool alphaPremultiplied = false;  // the codec already premultiplied
  bool gray = false;
  std::string warning;
};
Result<RawDecode> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Result<RawDecode> decodePng(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Result<RawDecode> decodeHeif(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Result<RawDecode> decodeWebp(std::span<const std::uint8_t> bytes, const DecodeOptions& options);
Result<RawDecode> decodeTiff(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// Completes the properties read from a file as decodeImage gives them
// (orientation, pixel size, colour model, depth, profile name) and returns
// the orientation the picture is stored in.
Orientation describeDecoded(PropertyDictionary& properties, int width, int height, bool gray,
                            const std::string& profileName);

// How a JPEG stored turned is read in rows: in strips of upright rows,
// each decoded by a pass over the data, holding at most `bytes` of it
// decoded (3 bytes a pixel) unless that takes more than `mostPasses`
// passes. Each pass reads the whole of the data: a 12-megapixel photo
// stored sideways renders in 95 MB in one pass, 87 MB in two (these
// limits), 82 MB in three, 79 MB in four, each pass after the first
// costing about 30 ms (71 MB stored upright); a 49-megapixel one in 148 MB
// and 1.19 s in three passes (169 MB, 1.06 s in two; 138 MB, 1.39 s in
// four; 110 MB, 0.87 s stored upright).
struct TurnedStrips {
  std::size_t bytes = std::size_t{18} << 20;
  int mostPasses = 3;
};

// A JPEG decoded row by row, for a render in bands: the same pixels,
// properties, warnings and refusals as decodeImage, the upright rows in
// order. Pictures stored upright or mirrored left to right (EXIF
// orientation 1 or 2) stream from the data. A picture stored turned needs
// stored columns (or its last rows) for its first upright rows: it is read
// in strips (see TurnedStrips), a file of several scans (progressive) in
// one. Damaged data shows at the first read, the first pass reading all of
// it. The bytes must outlive the reader.
class JpegRows : public RowSource {
 public:
  // Reads the header and the metadata: a damaged header or a size above
  // the limit is refused here, damaged picture data by read().
  static Result<std::unique_ptr<JpegRows>> open(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {},
                                                const TurnedStrips& strips = {});
  ~JpegRows() override;

  // Whether the rows stream (no whole picture is held).
  bool streams() const { return streams_; }
  const PropertyDictionary& properties() const { return properties_; }
  // What the decoder noticed but could show anyway, once all rows are read.
  const std::string& warning() const { return warning_; }

  int width() const override { return width_; }
  int height() const override { return height_; }
  Status read(std::uint8_t* rows, int count) override;

 private:
  JpegRows() = default;
  bool decodeStrip(int first);
  int uprightFromStrip(int y, int count, std::uint8_t* out);
  struct State;
  std::unique_ptr<State> state_;
  PropertyDictionary properties_;
  std::string warning_;
  int width_ = 0, height_ = 0;  // upright
  int next_ = 0;                // the next upright row
  Orientation stored_ = Orientation::Up;
  bool streams_ = false;
  bool mirrored_ = false;
};

// Pictures kept at 16 bits a sample: a 16-bit PNG decoded as a WideImage,
// straight RGBA converted to sRGB as decodeImage converts (the same profile
// and gamma rules), the file's orientation tag on it and its properties
// with "Depth" 16. Other files (8-bit PNG, every other format) have no
// wide reading: decodeWideImage is for isSixteenBitPng files only.
bool isSixteenBitPng(std::span<const std::uint8_t> bytes);
struct DecodedWideImage {
  WideImage image;
  PropertyDictionary properties;
  bool hasAlpha = false;
};
Result<DecodedWideImage> decodeWideImage(std::span<const std::uint8_t> bytes, const DecodeOptions& options = {});
struct RawWideFacts {
  bool gray = false;
  bool hasAlpha = false;
  double fileGamma = 0;  // a gAMA far from sRGB's; 0 when none or near it
};
struct RawWideDecode {
  WideImage image;
  RawWideFacts facts;
};
Result<RawWideDecode> decodePngWide(std::span<const std::uint8_t> bytes, const DecodeOptions& options);

// Refuses a declared size before anything is allocated for it.
Status checkDeclaredSize(std::uint64_t width, std::uint64_t height, const DecodeOptions& options);
// A pixel count for messages: "1.0 megapixels", "100.0 megapixels", "2000 pixels".
std::string describePixelCount(std::uint64_t pixels);

}  // namespace vortana
