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

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#include <unistd.h>
#endif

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

// A picture stored turned is read in strips: each strip is the stored
// region that gives a run of upright rows (stored columns for the sideways
// turns, stored rows from the bottom for the upside-down ones), decoded by
// a pass of its own over the data. libjpeg decodes only the region's blocks
// (the entropy data is read whole each pass), and its smoothing of chroma
// treats a cropped region's edges as the picture's, so each region reaches
// a block group past the rows it gives, whose pixels are then the whole
// decode's.
//
// An upright row of a picture stored sideways is a stored column: the
// region is kept in chunks of kChunkColumns stored columns, each chunk's
// rows one after another, so that turning reads few cache lines, and the
// last strip can give back each chunk whose rows are all read.
constexpr int kChunkColumns = 64;

struct Strip {
  std::vector<std::uint8_t> pixels;  // RGB, as stored, chunk after chunk
  int width = 0, height = 0;         // the stored region's size
  int columns = 0;                   // stored columns a chunk holds (all of them upside down)
  std::size_t chunkBytes = 0;
  int offset = 0;          // the first upright row the region gives, its reach included
  int first = 0, end = 0;  // the upright rows it gives
  bool sideways = false;
  bool fromFront = false;        // its rows are read from the front (EXIF 5, 6) or from the back
  std::uintptr_t givenBack = 0;  // how far its pages have been given back, on a page boundary
};

namespace {

// A new strip's pages: none given back yet.
void keepAll(Strip& strip) {
#if defined(__unix__) || defined(__APPLE__)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto base = reinterpret_cast<std::uintptr_t>(strip.pixels.data());
  strip.givenBack = strip.fromFront ? (base + page - 1) / page * page : (base + strip.pixels.size()) / page * page;
#else
  (void)strip;
#endif
}

// Gives the pages of the strip whose upright rows are all read (those
// before row `next`) back to the system: they would read as zeros, and no
// row is read from them again.
void giveBack(Strip& strip, int next) {
#if defined(__unix__) || defined(__APPLE__)
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto read = static_cast<std::size_t>(std::max(0, next - strip.offset));
  // Bytes of the region all of whose rows are read: whole chunks sideways
  // (the last chunk, the first read backwards, counted as a whole one),
  // stored rows upside down.
  const std::size_t done = std::min(strip.pixels.size(),
                                    strip.sideways ? read / static_cast<std::size_t>(strip.columns) * strip.chunkBytes
                                                   : read * 3 * static_cast<std::size_t>(strip.width));
  const auto base = reinterpret_cast<std::uintptr_t>(strip.pixels.data());
  if (strip.fromFront) {
    const std::uintptr_t to = (base + done) / page * page;
    if (to <= strip.givenBack) return;
    madvise(reinterpret_cast<void*>(strip.givenBack), to - strip.givenBack, MADV_DONTNEED);
    strip.givenBack = to;
  } else {
    const std::uintptr_t from = (base + strip.pixels.size() - done + page - 1) / page * page;
    if (from >= strip.givenBack) return;
    madvise(reinterpret_cast<void*>(from), strip.givenBack - from, MADV_DONTNEED);
    strip.givenBack = from;
  }
#else
  (void)strip;
  (void)next;
#endif
}

}  // namespace

struct JpegRows::State {
  Decoder decoder;
  std::span<const std::uint8_t> bytes;
  std::unique_ptr<SrgbConversion> conversion;
  bool cmyk = false;
  bool started = false;
  bool finished = false;
  int stripRows = 0;  // upright rows a strip gives
  int passes = 0;     // strips decoded so far
  Strip strip;
  std::vector<std::uint8_t> line;  // a decoded row on its way into chunks
  Status failure = success();      // once the data failed, every read says so
};

Result<std::unique_ptr<JpegRows>> JpegRows::open(std::span<const std::uint8_t> bytes, const DecodeOptions& options,
                                                 const TurnedStrips& strips) {
  std::unique_ptr<JpegRows> rows(new JpegRows());
  rows->state_ = std::make_unique<State>();
  State& s = *rows->state_;
  Decoder& d = s.decoder;
  s.bytes = bytes;
  if (Status started = startDecoder(d, bytes, options); !started) return started.error();
  const J_COLOR_SPACE space = d.info.jpeg_color_space;
  s.cmyk = space == JCS_CMYK || space == JCS_YCCK;
  const int storedWidth = static_cast<int>(d.info.image_width);
  const int storedHeight = static_cast<int>(d.info.image_height);

  ReadMetadata metadata = readMetadata(bytes);
  rows->properties_ = std::move(metadata.properties);
  s.conversion = std::make_unique<SrgbConversion>(metadata.iccProfile);
  const Orientation stored = describeDecoded(rows->properties_, storedWidth, storedHeight, space == JCS_GRAYSCALE,
                                             s.conversion->profileName());
  rows->stored_ = stored;
  rows->streams_ = stored == Orientation::Up || stored == Orientation::UpMirrored;
  rows->mirrored_ = stored == Orientation::UpMirrored;
  const bool swap = orientationSwapsAxes(stored);
  rows->width_ = swap ? storedHeight : storedWidth;
  rows->height_ = swap ? storedWidth : storedHeight;
  // Strips of RGB, 3 bytes a pixel (the decoder gives the same colours as
  // in RGBA). A file of several scans is decoded whole into a buffer of its
  // own before its first row, and each pass would decode all of it again:
  // it is read in one.
  d.info.out_color_space = s.cmyk ? JCS_CMYK : rows->streams_ ? JCS_EXT_RGBA : JCS_EXT_RGB;
  const int height = rows->height_;
  const std::size_t rowBytes = 3 * static_cast<std::size_t>(rows->width_);
  const int fewest = (height + std::max(strips.mostPasses, 1) - 1) / std::max(strips.mostPasses, 1);
  const int within = static_cast<int>(std::min<std::size_t>(strips.bytes / rowBytes, static_cast<std::size_t>(height)));
  s.stripRows = jpeg_has_multiple_scans(&d.info) ? height : std::max({within, fewest, 1});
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

// Starts a pass over the data for a stored region: columns [x, x + width)
// and, from the top, rows [skip, ...). libjpeg may widen the columns to its
// block groups: `x` and `width` say what it decodes.
bool startRegion(Decoder& d, std::span<const std::uint8_t> bytes, J_COLOR_SPACE space, bool again, JDIMENSION& x,
                 JDIMENSION& width, JDIMENSION skip) {
  if (setjmp(d.jump) != 0) return false;
  if (again) {
    jpeg_abort_decompress(&d.info);
    jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&d.info, TRUE);
    d.info.out_color_space = space;
    jpeg_start_decompress(&d.info);
  }
  if (x != 0 || width != d.info.output_width) jpeg_crop_scanline(&d.info, &x, &width);
  if (skip > 0) jpeg_skip_scanlines(&d.info, skip);
  return true;
}

// The stored rows up to `end` into `region` as RGB, in chunks of `columns`
// of its `width` columns, `chunkBytes` apart; through `line` (a row of 4
// bytes a pixel) where a row does not go straight into its place, a CMYK
// row made light there. Reading to the last row finishes the data, as the
// whole decoder does (what follows the picture may still warn).
bool readRegion(Decoder& d, std::uint8_t* region, std::size_t width, std::size_t columns, std::size_t chunkBytes,
                JDIMENSION end, std::uint8_t* line, bool cmyk) {
  if (setjmp(d.jump) != 0) return false;
  const JDIMENSION top = d.info.output_scanline;
  const bool inPlace = !cmyk && columns == width;
  while (d.info.output_scanline < end) {
    const std::size_t r = d.info.output_scanline - top;
    JSAMPROW row = inPlace ? region + 3 * width * r : line;
    if (jpeg_read_scanlines(&d.info, &row, 1) != 1) {
      std::snprintf(d.failure, sizeof d.failure, "the picture data ends after %u of %u rows", d.info.output_scanline,
                    d.info.output_height);
      return false;
    }
    if (inPlace) continue;
    if (cmyk) {
      lightFromInk(line, line, 4 * width);
      for (std::size_t i = 0; i < width; ++i) std::memmove(line + 3 * i, line + 4 * i, 3);
    }
    for (std::size_t c = 0, chunk = 0; c < width; c += columns, ++chunk)
      std::memcpy(region + chunk * chunkBytes + 3 * columns * r, line + 3 * c, 3 * std::min(columns, width - c));
  }
  if (end == d.info.output_height) jpeg_finish_decompress(&d.info);
  return true;
}

}  // namespace

// Decodes the strip that gives upright row `first` onwards.
bool JpegRows::decodeStrip(int first) {
  State& s = *state_;
  Decoder& d = s.decoder;
  Strip& strip = s.strip;
  const int sw = static_cast<int>(d.info.image_width), sh = static_cast<int>(d.info.image_height);
  strip.first = first;
  strip.end = std::min(height_, first + s.stripRows);
  const bool swap = orientationSwapsAxes(stored_);
  // The stored columns (sideways) or rows (upside down) the strip's rows
  // come from, reaching a block group past them on either side.
  int from = 0, to = 0;
  if (stored_ == Orientation::LeftMirrored || stored_ == Orientation::Right) {
    from = strip.first, to = strip.end;
  } else if (swap) {
    from = sw - strip.end, to = sw - strip.first;
  } else {
    from = sh - strip.end, to = sh - strip.first;
  }
  const int reach = 8 * (swap ? d.info.max_h_samp_factor : d.info.max_v_samp_factor);
  from = std::max(0, from - reach);
  to = std::min(swap ? sw : sh, to + reach);
  JDIMENSION x = swap ? static_cast<JDIMENSION>(from) : 0;
  JDIMENSION width = swap ? static_cast<JDIMENSION>(to - from) : static_cast<JDIMENSION>(sw);
  const JDIMENSION skip = swap ? 0 : static_cast<JDIMENSION>(from);
  const JDIMENSION end = swap ? static_cast<JDIMENSION>(sh) : static_cast<JDIMENSION>(to);
  const J_COLOR_SPACE space = d.info.out_color_space;
  if (!startRegion(d, s.bytes, space, s.passes > 0, x, width, skip)) return false;
  ++s.passes;
  strip.width = static_cast<int>(width);
  strip.height = static_cast<int>(end - skip);
  strip.columns = swap ? std::min(kChunkColumns, strip.width) : strip.width;
  strip.chunkBytes = 3 * static_cast<std::size_t>(strip.columns) * static_cast<std::size_t>(strip.height);
  const std::size_t chunks = (width + strip.columns - 1) / strip.columns;
  // Made once, for the widest strip (reach on both sides, and libjpeg's
  // widening to a block group): a larger one made later would not reuse
  // the pages of the one it replaces.
  if (strip.pixels.capacity() == 0) {
    const std::size_t across = std::min<std::size_t>(swap ? sw : sh, s.stripRows + 3 * reach + kChunkColumns);
    strip.pixels.reserve(3 * across * static_cast<std::size_t>(swap ? sh : sw));
  }
  strip.pixels.resize(chunks * strip.chunkBytes);
  strip.sideways = swap;
  strip.fromFront = stored_ == Orientation::LeftMirrored || stored_ == Orientation::Right;
  keepAll(strip);
  s.line.resize(4 * static_cast<std::size_t>(width));
  if (!readRegion(d, strip.pixels.data(), width, strip.columns, strip.chunkBytes, end, s.line.data(), s.cmyk))
    return false;
  // The upright row of the region's first: the region turned is a run of
  // the upright picture's rows.
  switch (stored_) {
    case Orientation::LeftMirrored:
    case Orientation::Right:
      strip.offset = static_cast<int>(x);
      break;
    case Orientation::RightMirrored:
    case Orientation::Left:
      strip.offset = sw - static_cast<int>(x) - strip.width;
      break;
    default:
      strip.offset = sh - static_cast<int>(end);
      break;
  }
  return true;
}

// Upright rows from row `y` on into `out`, as many of `count` as one chunk
// of the strip gives; how many.
int JpegRows::uprightFromStrip(int y, int count, std::uint8_t* out) {
  const Strip& strip = state_->strip;
  if (!orientationSwapsAxes(stored_)) {
    uprightRows(strip.pixels.data(), 3 * static_cast<std::size_t>(strip.width), 3, strip.width, strip.height, stored_,
                y - strip.offset, count, out);
    return count;
  }
  // The stored column of upright row y, counted in the region; columns run
  // with the upright rows (EXIF 5, 6) or against them (7, 8).
  const bool along = stored_ == Orientation::LeftMirrored || stored_ == Orientation::Right;
  const int column = along ? y - strip.offset : strip.width - 1 - (y - strip.offset);
  const int chunk = column / strip.columns;
  const int chunkFirst = chunk * strip.columns;
  const int chunkWidth = std::min(strip.columns, strip.width - chunkFirst);
  const int n = std::min(count, along ? chunkFirst + chunkWidth - column : column - chunkFirst + 1);
  const int row = along ? column - chunkFirst : chunkFirst + chunkWidth - 1 - column;
  uprightRows(strip.pixels.data() + strip.chunkBytes * static_cast<std::size_t>(chunk),
              3 * static_cast<std::size_t>(strip.columns), 3, chunkWidth, strip.height, stored_, row, n, out);
  return n;
}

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
    if (d.info.output_scanline == d.info.output_height && !s.finished) {
      s.finished = true;
      if (!finishRows(d)) return failed();
    }
  } else {
    Strip& strip = s.strip;
    for (int done = 0; done < count;) {
      const int y = next_ + done;
      if (y >= strip.end && !decodeStrip(y)) {
        strip.pixels = {};
        return failed();
      }
      const int n = uprightFromStrip(y, std::min(count - done, strip.end - y),
                                     rows + stride * static_cast<std::size_t>(done));
      done += n;
    }
    // Only the last strip gives its pages back as its rows are read: those
    // of an earlier one would be made again by the next pass (costing the
    // system's time without lowering the peak), while the last is held to
    // the end, when the outputs are at their largest.
    if (strip.end == height_) giveBack(strip, next_ + count);
  }
  next_ += count;
  if (next_ == height_) {
    s.strip.pixels = {};  // all read: the held strip goes
    if (d.firstWarning[0] != '\0') warning_ = d.firstWarning;
  }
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
