// TIFF decoding with libtiff's RGBA reader: the first page, any photometric
// interpretation and sample layout libtiff knows, as stored (the orientation
// tag is read by the metadata reader and applied by the viewer, as for
// JPEG). libtiff's RGBA output is premultiplied.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/image/Decode.h"

namespace vortana {
namespace {

// The file in memory, with the last error libtiff reported about it.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  toff_t position = 0;
  std::string error;
};

tmsize_t readProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (size < 0 || file->position >= file->bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->position);
  std::memcpy(buffer, file->bytes.data() + file->position, n);
  file->position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }

toff_t seekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = file->position;
  if (whence == SEEK_END) base = file->bytes.size();
  file->position = base + offset;
  return file->position;
}

int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes.size(); }
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Errors go to the file they concern; warnings (unknown tags) are dropped.
void onError(thandle_t handle, const char* module, const char* format, va_list args) {
  if (handle == nullptr) return;
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->error.empty()) file->error = std::string(module != nullptr ? module : "") + ": " + text;
}

void onWarning(thandle_t, const char*, const char*, va_list) {}

void quietLibtiff() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandlerExt(onError);
    TIFFSetWarningHandlerExt(onWarning);
  });
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

}  // namespace

Result<RawDecode> decodeTiff(std::span<const std::uint8_t> bytes, const DecodeOptions& options) {
  quietLibtiff();
  MemoryFile file;
  file.bytes = bytes;
  const std::unique_ptr<TIFF, TiffCloser> tiff(
      TIFFClientOpen("picture", "rm", &file, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc, unmapProc));
  const auto damaged = [&] { return Error{"damaged TIFF: " + (file.error.empty() ? "unreadable" : file.error)}; };
  if (tiff == nullptr) return damaged();
  std::uint32_t width = 0, height = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) != 1)
    return damaged();
  if (Status ok = checkDeclaredSize(width, height, options); !ok) return ok.error();

  char message[1024] = {};
  if (TIFFRGBAImageOK(tiff.get(), message) == 0) return Error{std::string("TIFF not readable: ") + message};
  TIFFRGBAImage reader{};
  if (TIFFRGBAImageBegin(&reader, tiff.get(), 0, message) == 0) return Error{std::string("damaged TIFF: ") + message};
  // Rows as stored, top row first whatever the orientation tag says.
  reader.req_orientation = reader.orientation;
  RawDecode out;
  out.hasAlpha = reader.alpha != 0;
  out.alphaPremultiplied = true;
  out.gray = reader.photometric == PHOTOMETRIC_MINISBLACK || reader.photometric == PHOTOMETRIC_MINISWHITE;
  out.image = Image(static_cast<int>(width), static_cast<int>(height));
  // ABGR words are R, G, B, A bytes on a little-endian machine.
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RGBA words are read as bytes");
  const int ok = TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(out.image.data()), width, height);
  TIFFRGBAImageEnd(&reader);
  if (ok == 0 || !file.error.empty()) return damaged();
  if (!out.hasAlpha) {
    std::uint8_t* p = out.image.data();
    for (std::size_t i = 3; i < out.image.byteCount(); i += 4) p[i] = 255;
  }
  return out;
}

}  // namespace vortana
