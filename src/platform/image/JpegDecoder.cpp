// JPEG decoding with libjpeg's own API (libjpeg-turbo), whose error manager
// tells each warning by its code: stray bytes between segments or an odd
// progression are shown as every other reader shows them, while data that
// ends early or entropy data that is corrupt (rows would be grey filler) is
// refused as a damaged JPEG. A progressive file with more scans than any
// encoder writes is refused before it costs minutes.
//
// libjpeg reports errors by longjmp: the functions that call into it hold
// only trivially destructible locals, and the pixels live in memory that the
// caller allocated.
#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include "platform/image/ColorProfile.h"
#include "platform/image/Decode.h"
#include "platform/image/Metadata.h"
#include "platform/image/Orientation.h"

namespace vortana {
namespace {

// Warnings after which rows hold filler instead of the picture's data.
bool losesPictureData(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:        // premature end of the file
    case JWRN_HIT_MARKER:      // premature end of a data segment
    case JWRN_HUFF_BAD_CODE:   // corrupt Huffman data
    case JWRN_ARITH_BAD_CODE:  // corrupt arithmetic data
    case JWRN_MUST_RESYNC:     // a restart marker missing: data skipped
    case JWRN_NOT_SEQUENTIAL:
      return true;
    default:
      return false;
  }
}

struct Decoder {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_progress_mgr progress{};
  std::jmp_buf jump{};
  char failure[JMSG_LENGTH_MAX] = {};
  char firstWarning[JMSG_LENGTH_MAX] = {};
  bool tooManyScans = false;
  bool created = false;

  Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  ~Decoder() {
    if (created) jpeg_destroy_decompress(&info);
  }
};

Decoder& decoderOf(j_common_ptr info) { return *static_cast<Decoder*>(info->client_data); }

[[noreturn]] void onError(j_common_ptr info) {
  Decoder& d = decoderOf(info);
  (*info->err->format_message)(info, d.failure);
  std::longjmp(d.jump, 1);
}

void onMessage(j_common_ptr info, int level) {
  if (level >= 0) return;  // trace messages
  Decoder& d = decoderOf(info);
  info->err->num_warnings++;
  if (losesPictureData(info->err->msg_code)) {
    (*info->err->format_message)(info, d.failure);
    std::longjmp(d.jump, 1);
  }
  if (d.firstWarning[0] == '\0') (*info->err->format_message)(info, d.firstWarning);
}

void onProgress(j_common_ptr info) {
  auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  Decoder& d = decoderOf(info);
  if (decompress->input_scan_number > kMaxJpegScans) {
    d.tooManyScans = true;
    std::snprintf(d.failure, sizeof d.failure, "the JPEG has more than %d progressive scans, the limit", kMaxJpegScans);
    std::longjmp(d.jump, 1);
  }
}

bool readHeader(Decoder& d, std::span<const std::uint8_t> bytes) {
  if (setjmp(d.jump) != 0) return false;
  jpeg_create_decompress(&d.info);
  d.created = true;
  d.info.client_data = &d;
  d.info.progress = &d.progress;
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(&d.info, TRUE) == JPEG_HEADER_OK) return true;
  std::snprintf(d.failure, sizeof d.failure, "the file holds tables but no picture");
  return false;
}

// Decodes into `target`, `stride` bytes a row, `channels` bytes a pixel.
bool readPixels(Decoder& d, std::uint8_t* target, std::size_t stride) {
  if (setjmp(d.jump) != 0) return false;
  jpeg_start_decompress(&d.info);
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = target + stride * d.info.output_scanline;
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) break;
  }
  if (d.info.output_scanline < d.info.output_height) {
    std::snprintf(d.failure, sizeof d.failure, "the picture data ends after %u of %u rows", d.info.output_scanline,
                  d.info.output_height);
    return false;
  }
  jpeg_finish_decompress(&d.info);
  return true;
}

// Adobe CMYK JPEGs store inverted ink values, so each byte is already "how
// much light passes": R = C·K/255 on the stored values. `src` may be `dst`.
void lightFromInk(const std::uint8_t* src, std::uint8_t* dst, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; i += 4) {
    const unsigned k = src[i + 3];
    dst[i] = static_cast<std::uint8_t>(src[i] * k / 255);
    dst[i + 1] = static_cast<std::uint8_t>(src[i + 1] * k / 255);
    dst[i + 2] = static_cast<std::uint8_t>(src[i + 2] * k / 255);
    dst[i + 3] = 255;
  }
}

// The decoder's handlers set, its header read and the declared size
// checked against the caller's limit.
Status startDecoder(Decoder& d, std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  d.info.err = jpeg_std_error(&d.errors);
  d.errors.error_exit = onError;
  d.errors.emit_message = onMessage;
  d.progress.progress_monitor = onProgress;
  if (!readHeader(d, bytes)) return Error{std::string("damaged JPEG: ") + d.failure};
  return checkDeclaredSize(d.info.image_width, d.info.image_height, options);
}

}  // namespace

Result<RawDecode> decodeJpeg(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  Decoder d;
  if (Status started = startDecoder(d, bytes, options); !started) return started.error();

  RawDecode out;
  const J_COLOR_SPACE space = d.info.jpeg_color_space;
  const bool cmyk = space == JCS_CMYK || space == JCS_YCCK;
  out.gray = space == JCS_GRAYSCALE;
  d.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  const int width = static_cast<int>(d.info.image_width);
  const int height = static_cast<int>(d.info.image_height);
  out.image = Image(width, height);
  Image cmykPixels;
  if (cmyk) cmykPixels = Image(width, height);
  Image& target = cmyk ? cmykPixels : out.image;
  if (!readPixels(d, target.data(), target.stride())) {
    if (d.tooManyScans) return Error{std::string("refused: ") + d.failure};
    return Error{std::string("damaged JPEG: ") + d.failure};
  }
  if (d.firstWarning[0] != '\0') out.warning = d.firstWarning;
  if (cmyk) lightFromInk(cmykPixels.data(), out.image.data(), out.image.byteCount());
  return out;
}

struct JpegRows::State {
  Decoder decoder;
  std::unique_ptr<SrgbConversion> conversion;
  bool cmyk = false;
  bool started = false;
  bool finished = false;
  std::vector<std::uint8_t> whole;  // a picture stored turned: RGB, as stored
  Status failure = success();       // once the data failed, every read says so
};

Result<std::unique_ptr<JpegRows>> JpegRows::open(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  std::unique_ptr<JpegRows> rows(new JpegRows());
  rows->state_ = std::make_unique<State>();
  Decoder& d = rows->state_->decoder;
  if (Status started = startDecoder(d, bytes, options); !started) return started.error();
  const J_COLOR_SPACE space = d.info.jpeg_color_space;
  rows->state_->cmyk = space == JCS_CMYK || space == JCS_YCCK;
  const int storedWidth = static_cast<int>(d.info.image_width);
  const int storedHeight = static_cast<int>(d.info.image_height);

  ReadMetadata metadata = readMetadata(bytes);
  rows->properties_ = std::move(metadata.properties);
  rows->state_->conversion = std::make_unique<SrgbConversion>(metadata.iccProfile);
  const Orientation stored = describeDecoded(rows->properties_, storedWidth, storedHeight, space == JCS_GRAYSCALE,
                                             rows->state_->conversion->profileName());
  rows->stored_ = stored;
  rows->streams_ = stored == Orientation::Up || stored == Orientation::UpMirrored;
  rows->mirrored_ = stored == Orientation::UpMirrored;
  const bool swap = orientationSwapsAxes(stored);
  rows->width_ = swap ? storedHeight : storedWidth;
  rows->height_ = swap ? storedWidth : storedHeight;
  // Held whole, the picture takes 3 bytes a pixel (as RGB the decoder gives
  // the same colours as in RGBA).
  d.info.out_color_space = rows->state_->cmyk ? JCS_CMYK : rows->streams_ ? JCS_EXT_RGBA : JCS_EXT_RGB;
  return rows;
}

JpegRows::~JpegRows() = default;

namespace {

bool startRows(Decoder& d) {
  if (setjmp(d.jump) != 0) return false;
  jpeg_start_decompress(&d.info);
  return true;
}

// The next `count` rows into `target`; false (with the reason in
// d.failure) when the data is damaged or ends early.
bool readRows(Decoder& d, std::uint8_t* target, std::size_t stride, int count) {
  if (setjmp(d.jump) != 0) return false;
  for (int i = 0; i < count; ++i) {
    JSAMPROW row = target + stride * static_cast<std::size_t>(i);
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
      std::snprintf(d.failure, sizeof d.failure, "the picture data ends after %u of %u rows", d.info.output_scanline,
                    d.info.output_height);
      return false;
    }
  }
  return true;
}

bool finishRows(Decoder& d) {
  if (setjmp(d.jump) != 0) return false;
  jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

namespace {

// All rows of a picture stored turned into `whole`, as RGB; a CMYK one
// through `ink` (a row of 4 bytes a pixel), made light row by row.
bool readWhole(Decoder& d, std::uint8_t* whole, std::uint8_t* ink, bool cmyk) {
  if (setjmp(d.jump) != 0) return false;
  const std::size_t width = d.info.output_width;
  while (d.info.output_scanline < d.info.output_height) {
    std::uint8_t* target = whole + 3 * width * d.info.output_scanline;
    JSAMPROW row = cmyk ? ink : target;
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
      std::snprintf(d.failure, sizeof d.failure, "the picture data ends after %u of %u rows", d.info.output_scanline,
                    d.info.output_height);
      return false;
    }
    if (!cmyk) continue;
    lightFromInk(ink, ink, 4 * width);
    for (std::size_t x = 0; x < width; ++x) std::memcpy(target + 3 * x, ink + 4 * x, 3);
  }
  return true;
}

}  // namespace

Status JpegRows::read(std::uint8_t* rows, int count) {
  State& s = *state_;
  Decoder& d = s.decoder;
  const auto failed = [&s, &d]() -> Status {
    s.failure = Error{std::string(d.tooManyScans ? "refused: " : "damaged JPEG: ") + d.failure};
    return s.failure;
  };
  if (!s.failure) return s.failure;
  if (count < 0 || count > height_ - next_) return Error{"read past the picture's last row"};
  if (!s.started) {
    s.started = true;
    if (!startRows(d)) return failed();
  }
  const std::size_t stride = 4 * static_cast<std::size_t>(width_);
  if (streams_) {
    if (!readRows(d, rows, stride, count)) return failed();
    if (s.cmyk) lightFromInk(rows, rows, stride * static_cast<std::size_t>(count));
  } else {
    if (next_ == 0) {
      s.whole.resize(3 * static_cast<std::size_t>(d.info.output_width) * d.info.output_height);
      std::vector<std::uint8_t> ink(s.cmyk ? 4 * static_cast<std::size_t>(d.info.output_width) : 0);
      if (!readWhole(d, s.whole.data(), ink.data(), s.cmyk)) {
        s.whole = {};
        return failed();
      }
    }
    const int storedWidth = static_cast<int>(d.info.output_width);
    uprightRows(s.whole.data(), 3 * static_cast<std::size_t>(storedWidth), 3, storedWidth,
                static_cast<int>(d.info.output_height), stored_, next_, count, rows);
  }
  next_ += count;
  if (d.info.output_scanline == d.info.output_height && !s.finished) {
    s.finished = true;
    if (!finishRows(d)) return failed();
    if (d.firstWarning[0] != '\0') warning_ = d.firstWarning;
  }
  if (next_ == height_) s.whole = {};  // all read: the held picture goes
  s.conversion->convertRows(rows, width_, count);
  if (mirrored_) {
    for (int y = 0; y < count; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(rows + stride * static_cast<std::size_t>(y));
      std::reverse(row, row + width_);
    }
  }
  return success();
}

}  // namespace vortana
