// Encoding Images to files. Pixels are written as stored: the orientation
// tag is not applied. JPEG drops alpha (the premultiplied colour is what
// shows); PNG keeps it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"
#include "platform/image/RowStream.h"
#include "platform/image/WideImage.h"

namespace vortana {

inline constexpr int kDefaultJpegQuality = 90;

Result<std::vector<std::uint8_t>> encodeJpeg(const Image& image, int quality = kDefaultJpegQuality);
Result<std::vector<std::uint8_t>> encodePng(const Image& image);
// A PNG of 16 bits a sample (RGB, or RGBA when any pixel is not opaque),
// tagged as sRGB.
Result<std::vector<std::uint8_t>> encodePng(const WideImage& image);

// A JPEG encoded row by row, for a render in bands: the same bytes
// encodeJpeg writes for the same pixels (4:2:0 chroma, the same DCT and
// tables at each quality), held in memory until finish().
class JpegRowWriter final : public RowSink {
 public:
  static Result<std::unique_ptr<JpegRowWriter>> start(int width, int height, int quality = kDefaultJpegQuality);
  ~JpegRowWriter() override;
  Status write(const std::uint8_t* rows, int count) override;
  // The finished file, once every row was written.
  Result<std::vector<std::uint8_t>> finish();

  struct State;  // the library's encoder, internal

 private:
  JpegRowWriter() = default;
  std::unique_ptr<State> state_;
};

}  // namespace vortana
