#include "platform/image/Encode.h"

#include <png.h>
#include <turbojpeg.h>

#include <cstdio>  // jpeglib.h needs FILE
#include <jpeglib.h>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <string>

namespace vortana {

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality) {
  if (image.empty()) return Error{"cannot encode an empty picture"};
  tjhandle tj = tjInitCompress();
  if (tj == nullptr) return Error{"cannot start the JPEG encoder"};
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // 4:2:0 chroma, as phone cameras and most encoders write at this quality.
  const int rc = tjCompress2(tj, image.data(), image.width(), static_cast<int>(image.stride()), image.height(),
                             TJPF_RGBX, &buffer, &size, TJSAMP_420, quality, 0);
  Result<std::vector<std::uint8_t>> out =
      rc == 0 ? Result<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(buffer, buffer + size))
              : Result<std::vector<std::uint8_t>>(Error{std::string("cannot encode JPEG: ") + tjGetErrorStr2(tj)});
  tjFree(buffer);
  tjDestroy(tj);
  return out;
}

// libjpeg reports errors by longjmp: the functions that call into it hold
// only trivially destructible locals.
struct JpegRowWriter::State {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  jpeg_destination_mgr destination{};
  std::jmp_buf jump{};
  char failure[JMSG_LENGTH_MAX] = {};
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(1 << 16);
  bool created = false;
  bool failed = false;

  ~State() {
    if (created) jpeg_destroy_compress(&info);
  }
};

namespace {

using WriterState = JpegRowWriter::State;

WriterState& writerOf(j_compress_ptr info) { return *static_cast<WriterState*>(info->client_data); }

[[noreturn]] void onWriteError(j_common_ptr info) {
  WriterState& s = writerOf(reinterpret_cast<j_compress_ptr>(info));
  (*info->err->format_message)(info, s.failure);
  std::longjmp(s.jump, 1);
}

// The destination: a 64 KB chunk, appended to the file's bytes when full.
void startDestination(j_compress_ptr info) {
  WriterState& s = writerOf(info);
  info->dest->next_output_byte = s.chunk.data();
  info->dest->free_in_buffer = s.chunk.size();
}

boolean emptyDestination(j_compress_ptr info) {
  WriterState& s = writerOf(info);
  s.bytes.insert(s.bytes.end(), s.chunk.begin(), s.chunk.end());
  info->dest->next_output_byte = s.chunk.data();
  info->dest->free_in_buffer = s.chunk.size();
  return TRUE;
}

void finishDestination(j_compress_ptr info) {
  WriterState& s = writerOf(info);
  s.bytes.insert(s.bytes.end(), s.chunk.begin(),
                 s.chunk.begin() + static_cast<std::ptrdiff_t>(s.chunk.size() - info->dest->free_in_buffer));
}

// The settings the one-call encoder uses for RGBX pixels at 4:2:0: the
// library's defaults, the quality's tables, the fast integer DCT below
// quality 96 and the accurate one from there, YCbCr.
bool startCompress(WriterState& s, int width, int height, int quality) {
  if (setjmp(s.jump) != 0) return false;
  jpeg_create_compress(&s.info);
  s.created = true;
  s.info.client_data = &s;
  s.destination.init_destination = startDestination;
  s.destination.empty_output_buffer = emptyDestination;
  s.destination.term_destination = finishDestination;
  s.info.dest = &s.destination;
  s.info.image_width = static_cast<JDIMENSION>(width);
  s.info.image_height = static_cast<JDIMENSION>(height);
  s.info.in_color_space = JCS_EXT_RGBX;
  s.info.input_components = 4;
  jpeg_set_defaults(&s.info);
  jpeg_set_quality(&s.info, quality, TRUE);
  s.info.dct_method = quality >= 96 ? JDCT_ISLOW : JDCT_FASTEST;
  jpeg_set_colorspace(&s.info, JCS_YCbCr);
  s.info.comp_info[0].h_samp_factor = 2;
  s.info.comp_info[0].v_samp_factor = 2;
  for (int c = 1; c < 3; ++c) {
    s.info.comp_info[c].h_samp_factor = 1;
    s.info.comp_info[c].v_samp_factor = 1;
  }
  jpeg_start_compress(&s.info, TRUE);
  return true;
}

bool writeRows(WriterState& s, const std::uint8_t* rows, std::size_t stride, int count) {
  if (setjmp(s.jump) != 0) return false;
  for (int i = 0; i < count; ++i) {
    auto row = const_cast<JSAMPROW>(rows + stride * static_cast<std::size_t>(i));
    jpeg_write_scanlines(&s.info, &row, 1);
  }
  return true;
}

bool finishCompress(WriterState& s) {
  if (setjmp(s.jump) != 0) return false;
  jpeg_finish_compress(&s.info);
  return true;
}

}  // namespace

Result<std::unique_ptr<JpegRowWriter>> JpegRowWriter::start(int width, int height, int quality) {
  if (width <= 0 || height <= 0) return Error{"cannot encode an empty picture"};
  if (width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION)
    return Error{"cannot encode JPEG: the picture is larger than a JPEG can hold"};
  std::unique_ptr<JpegRowWriter> writer(new JpegRowWriter());
  writer->state_ = std::make_unique<State>();
  State& s = *writer->state_;
  s.info.err = jpeg_std_error(&s.errors);
  s.errors.error_exit = onWriteError;
  if (!startCompress(s, width, height, std::clamp(quality, 1, 100)))
    return Error{std::string("cannot encode JPEG: ") + s.failure};
  return writer;
}

JpegRowWriter::~JpegRowWriter() = default;

Status JpegRowWriter::write(const std::uint8_t* rows, int count) {
  State& s = *state_;
  if (s.failed) return Error{std::string("cannot encode JPEG: ") + s.failure};
  if (count < 0 || static_cast<JDIMENSION>(count) > s.info.image_height - s.info.next_scanline)
    return Error{"cannot encode JPEG: more rows than the picture has"};
  if (!writeRows(s, rows, 4 * static_cast<std::size_t>(s.info.image_width), count)) {
    s.failed = true;
    return Error{std::string("cannot encode JPEG: ") + s.failure};
  }
  return success();
}

Result<std::vector<std::uint8_t>> JpegRowWriter::finish() {
  State& s = *state_;
  if (s.failed) return Error{std::string("cannot encode JPEG: ") + s.failure};
  if (s.info.next_scanline < s.info.image_height)
    return Error{"cannot encode JPEG: " + std::to_string(s.info.next_scanline) + " of " +
                 std::to_string(s.info.image_height) + " rows were written"};
  if (!finishCompress(s)) {
    s.failed = true;
    return Error{std::string("cannot encode JPEG: ") + s.failure};
  }
  s.failed = true;  // finished: nothing more to write
  std::snprintf(s.failure, sizeof s.failure, "the picture is finished");
  return std::move(s.bytes);
}

namespace {

// libpng's full API writes through these: into a growing buffer, errors
// by longjmp back to the writer with their message.
struct PngSink {
  std::vector<std::uint8_t> bytes;
  char message[256] = {};
};

void writeToSink(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes.insert(sink->bytes.end(), data, data + length);
}

void flushSink(png_structp) {}

void onWriteError(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void onWriteWarning(png_structp, png_const_charp) {}

// Writes a picture of `bitDepth`-bit RGB or RGBA rows, row y given by
// `row(y)` (16-bit samples in the machine's order); false with the sink's
// message on failure. Holds only trivially destructible locals across
// libpng's longjmp. Compression is zlib's level 3: at the default level a
// 12-megapixel picture took 20 s at 16 bits and 6 s at 8 bits, at level 3
// 3.4 s (a file 1.6 % larger) and about a fifth of the 8-bit time.
template <typename RowOf>
bool writePng(PngSink& sink, int width, int height, int bitDepth, bool opaque, const RowOf& row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onWriteError, onWriteWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, writeToSink, flushSink);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  if (bitDepth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  for (int y = 0; y < height; ++y) png_write_row(png, reinterpret_cast<png_const_bytep>(row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encodePng(const WideImage& image) {
  if (image.empty()) return Error{"cannot encode an empty picture"};
  const bool opaque = image.opaque();
  // Without alpha, the colour samples alone: a quarter smaller.
  std::vector<std::uint16_t> rgb;
  if (opaque) {
    rgb.resize(static_cast<std::size_t>(image.width()) * image.height() * 3);
    const std::uint16_t* p = image.data();
    for (std::size_t i = 0, j = 0; j < rgb.size(); i += 4, j += 3) std::memcpy(&rgb[j], p + i, 3 * sizeof *p);
  }
  PngSink sink;
  const std::size_t rowSamples = static_cast<std::size_t>(image.width()) * (opaque ? 3 : 4);
  const std::uint16_t* rows = opaque ? rgb.data() : image.data();
  if (!writePng(sink, image.width(), image.height(), 16, opaque,
                [rows, rowSamples](int y) { return rows + rowSamples * static_cast<std::size_t>(y); }))
    return Error{std::string("cannot encode PNG: ") + sink.message};
  return std::move(sink.bytes);
}

Result<std::vector<std::uint8_t>> encodePng(const Image& image) {
  if (image.empty()) return Error{"cannot encode an empty picture"};
  // Opaque pictures drop the alpha channel: a quarter smaller, and what
  // viewers expect.
  bool opaque = true;
  for (std::size_t i = 3; i < image.byteCount() && opaque; i += 4) opaque = image.data()[i] == 255;
  // PNG stores straight alpha: each row's premultiplication undone as it
  // is written.
  std::vector<std::uint8_t> line(static_cast<std::size_t>(image.width()) * 4);
  const auto straightRow = [&image, &line, opaque](int y) {
    const std::uint8_t* p = image.row(y);
    std::uint8_t* q = line.data();
    for (int x = 0; x < image.width(); ++x, p += 4) {
      const unsigned a = p[3];
      for (int c = 0; c < 3; ++c) *q++ = a == 255 ? p[c] : straightLevel(p[c], a);
      if (!opaque) *q++ = static_cast<std::uint8_t>(a);
    }
    return line.data();
  };
  PngSink sink;
  if (!writePng(sink, image.width(), image.height(), 8, opaque, straightRow))
    return Error{std::string("cannot encode PNG: ") + sink.message};
  return std::move(sink.bytes);
}

}  // namespace vortana
