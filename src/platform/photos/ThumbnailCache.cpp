/*
 * Implements the freedesktop.org thumbnail cache. thumbnailPath hashes a file's percent-encoded
 * URI into a PNG name under a folder for the size. loadThumbnail returns that PNG only when its
 * Thumb::URI and Thumb::MTime texts match the file as it is now, and storeThumbnail writes those
 * texts with the pixels through an in-memory PNG writer. makeThumbnail decodes the picture itself,
 * reading JPEGs at a reduced libjpeg-turbo scale, draws it upright and area-downscales it to the
 * bucket. Load and store must get the same absolute path and bucket, because the cache name and
 * the stored texts both come from them.
 */
#include "platform/photos/ThumbnailCache.h"

#include <openssl/evp.h>
#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/Canvas.h"
#include "platform/image/Downscale.h"
#include "platform/image/Decode.h"
#include "platform/image/Encode.h"
#include "platform/image/Metadata.h"
#include "platform/image/Orientation.h"

namespace vortana::photos {
namespace fs = std::filesystem;
namespace {

// Lowercase hex, two characters per digest byte: MD5's 16 bytes give the 32-character stem of the
// cache file name.
std::string md5Hex(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
  std::string hex;
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, "%02x", digest[i]);
    hex += pair;
  }
  return hex;
}

// Whole seconds, or -1 when stat fails; it is stored and compared as decimal text.
std::int64_t mtimeSeconds(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? static_cast<std::int64_t>(info.st_mtim.tv_sec) : -1;
}

// Every value but 128, 256 and 512 falls to xx-large, so 1024 and any unexpected bucket share it.
const char* bucketFolder(int bucket) {
  switch (bucket) {
    case 128:
      return "normal";
    case 256:
      return "large";
    case 512:
      return "x-large";
    default:
      return "xx-large";
  }
}

// libpng reports errors by longjmp; these wrappers keep that inside.
struct PngReader {
  // Null when libpng cannot allocate; the destructor frees them on every return from
  // loadThumbnail, including the one after libpng's longjmp.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  ~PngReader() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Gathers libpng's output in memory so the PNG reaches disk in one write call; flush has nothing
// to do.
struct MemoryWriter {
  std::vector<std::uint8_t> bytes;
  static void write(png_structp png, png_bytep data, png_size_t length) {
    auto* self = static_cast<MemoryWriter*>(png_get_io_ptr(png));
    self->bytes.insert(self->bytes.end(), data, data + length);
  }
  static void flush(png_structp) {}
};

}  // namespace

// Smallest cache size that holds the longest side: 129 gives 256, 300 gives 512, anything above
// 512 gives 1024.
int thumbnailBucket(int longestSide) {
  if (longestSide <= 128) return 128;
  if (longestSide <= 256) return 256;
  if (longestSide <= 512) return 512;
  return 1024;
}

std::string fileUri(const fs::path& absoluteFile) {
  // RFC 3986: everything but unreserved characters and '/' percent-encoded.
  std::string uri = "file://";
  // Works byte by byte, so each byte of a multi-byte UTF-8 character is escaped on its own, and a
  // space becomes %20. The result is both hashed and compared with Thumb::URI, so it must come out
  // identical for load and store.
  for (const unsigned char c : absoluteFile.string()) {
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri;
}

fs::path thumbnailPath(const fs::path& absoluteFile, int bucket) {
  fs::path cache;
  // Only an absolute XDG_CACHE_HOME is used; otherwise $HOME/.cache, or ./.cache when HOME is
  // unset.
  if (const char* env = std::getenv("XDG_CACHE_HOME"); env != nullptr && *env == '/') {
    cache = env;
  } else {
    const char* home = std::getenv("HOME");
    cache = fs::path(home != nullptr ? home : ".") / ".cache";
  }
  return cache / "thumbnails" / bucketFolder(bucket) / (md5Hex(fileUri(absoluteFile)) + ".png");
}

std::optional<Image> loadThumbnail(const fs::path& absoluteFile, int bucket) {
  const fs::path path = thumbnailPath(absoluteFile, bucket);
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  // Closes the file on every return, the early ones after a libpng error included.
  std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
  PngReader reader;
  if (reader.png == nullptr || reader.info == nullptr) return std::nullopt;
  Image image;
  // libpng longjmps back here on any read error, which turns a damaged thumbnail into a plain
  // miss.
  if (setjmp(png_jmpbuf(reader.png)) != 0) return std::nullopt;
  png_init_io(reader.png, file);
  png_read_info(reader.png, reader.info);
  // The thumbnail must name this file, at its current modification time.
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(reader.png, reader.info, &texts, &count);
  std::string uri, mtime;
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(texts[i].key, "Thumb::URI") == 0) uri = texts[i].text;
    if (std::strcmp(texts[i].key, "Thumb::MTime") == 0) mtime = texts[i].text;
  }
  // A stored URI for another path, or a modification time from before the file last changed, makes
  // this a miss.
  if (uri != fileUri(absoluteFile) || mtime != std::to_string(mtimeSeconds(absoluteFile))) return std::nullopt;
  // Together these make every PNG decode to 8-bit RGBA: palettes and low-bit grey expand, 16-bit
  // samples drop to 8, grey is copied to RGB, and a missing alpha is filled with 0xFF.
  png_set_expand(reader.png);
  png_set_strip_16(reader.png);
  png_set_gray_to_rgb(reader.png);
  png_set_filler(reader.png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(reader.png, reader.info);
  const auto w = static_cast<int>(png_get_image_width(reader.png, reader.info));
  const auto h = static_cast<int>(png_get_image_height(reader.png, reader.info));
  // Entries this code writes are at most 1024 pixels; the 4096 cap rejects outsized files before
  // the image is allocated.
  if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return std::nullopt;
  image = Image(w, h);
  // libpng decodes each row straight into the image's own row storage.
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) rows[y] = image.row(y);
  png_read_image(reader.png, rows.data());
  return image;
}

Status storeThumbnail(const fs::path& absoluteFile, int bucket, const Image& thumbnail) {
  const fs::path path = thumbnailPath(absoluteFile, bucket);
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  // The thumbnails folder and the size folder are limited to their owner. Errors here, like those
  // of create_directories, are ignored and show up at the write below.
  fs::permissions(path.parent_path().parent_path(), fs::perms::owner_all, ec);
  fs::permissions(path.parent_path(), fs::perms::owner_all, ec);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_write_struct(&png, &info);
    return Error{"cannot start the PNG writer"};
  }
  MemoryWriter out;
  // On an encoding error libpng longjmps here; the writer is freed and nothing is written.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return Error{"cannot encode the thumbnail"};
  }
  png_set_write_fn(png, &out, MemoryWriter::write, MemoryWriter::flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(thumbnail.width()), static_cast<png_uint_32>(thumbnail.height()), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Taken at store time, so the texts match what loadThumbnail sees as long as the file does not
  // change in between.
  std::string uri = fileUri(absoluteFile), mtime = std::to_string(mtimeSeconds(absoluteFile)), software = "Vortana";
  png_text texts[3] = {};
  texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
  texts[0].key = const_cast<char*>("Thumb::URI");
  texts[0].text = uri.data();
  texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
  texts[1].key = const_cast<char*>("Thumb::MTime");
  texts[1].text = mtime.data();
  texts[2].compression = PNG_TEXT_COMPRESSION_NONE;
  texts[2].key = const_cast<char*>("Software");
  texts[2].text = software.data();
  png_set_text(png, info, texts, 3);
  png_set_compression_level(png, 3);  // thumbnails are read far more often than written
  png_write_info(png, info);
  for (int y = 0; y < thumbnail.height(); ++y) png_write_row(png, const_cast<png_bytep>(thumbnail.row(y)));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Only a successful write restricts the file to owner read and write.
  Status written = writeFileAtomically(path, out.bytes);
  if (written) fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, ec);
  return written;
}

Result<Image> makeThumbnail(const fs::path& file, int bucket) {
  auto bytes = readFile(file);
  if (!bytes) return bytes.error();
  Image picture;
  if (sniffFormat(*bytes) == ImageFormat::Jpeg) {
    // Decode at the smallest scale that still covers the thumbnail.
    tjhandle tj = tjInitDecompress();
    int w = 0, h = 0, sub = 0, cs = 0;
    if (tjDecompressHeader3(tj, bytes->data(), bytes->size(), &w, &h, &sub, &cs) != 0) {
      tjDestroy(tj);
      return Error{file.string() + ": damaged JPEG"};
    }
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    // Starts at 1/1 and keeps the factor with the smallest area whose longest side still reaches
    // the bucket. For example, 4000×3000 at bucket 256 gets 1/8, giving 500×375; a picture already
    // smaller than the bucket stays at 1/1.
    tjscalingfactor best{1, 1};
    for (int i = 0; i < count; ++i) {
      const int sw = TJSCALED(w, factors[i]), sh = TJSCALED(h, factors[i]);
      if (std::max(sw, sh) >= bucket && sw * sh < TJSCALED(w, best) * TJSCALED(h, best)) best = factors[i];
    }
    picture = Image(TJSCALED(w, best), TJSCALED(h, best));
    const int rc = tjDecompress2(tj, bytes->data(), bytes->size(), picture.data(), picture.width(),
                                 static_cast<int>(picture.stride()), picture.height(), TJPF_RGBA, 0);
    // A warning from a partly damaged JPEG still leaves a usable picture; only real errors fail.
    const bool fatal = rc != 0 && tjGetErrorCode(tj) != TJERR_WARNING;
    tjDestroy(tj);
    if (fatal) return Error{file.string() + ": damaged JPEG"};
    // TurboJPEG does not apply EXIF orientation, so it is read here; a value outside 1–8 counts as
    // upright.
    long orientation = exifOrientation(readMetadata(*bytes).properties);
    if (orientation < 1 || orientation > 8) orientation = 1;
    picture.setOrientation(orientationFromExif(orientation));
  } else {
    auto decoded = decodeImage(*bytes);
    if (!decoded) return Error{file.string() + ": " + decoded.error().message};
    picture = std::move(decoded->image);
  }
  // Drawn upright first so the sizes below are the ones shown.
  if (picture.orientation() != Orientation::Up) picture = drawUpright(picture);
  // For 2000×1500 at bucket 512, scale is 0.256, giving 512×384; a picture within the bucket keeps
  // scale 1 and is returned as it is.
  const double scale = std::min(1.0, static_cast<double>(bucket) / std::max(picture.width(), picture.height()));
  const int tw = std::max(1, static_cast<int>(picture.width() * scale + 0.5));
  const int th = std::max(1, static_cast<int>(picture.height() * scale + 0.5));
  if (tw == picture.width() && th == picture.height()) return picture;
  // An area filter: every thumbnail pixel is the mean of what it covers, so
  // fine patterns do not turn into moiré as with two taps.
  return downscaleArea(picture, tw, th);
}

}  // namespace vortana::photos
