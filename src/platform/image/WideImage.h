// A raster of 16 bits a sample, for pictures whose files hold more than 8
// bits (16-bit PNG) and outputs that keep them.
//
// Straight (not premultiplied) RGBA, each sample 0…65535 in native byte
// order, rows top first with no padding. Like Image it carries the
// orientation tag that says how the stored pixels must be turned to stand
// upright. Only the command line's colour-table path works on it; the look
// chain stays on 8-bit Images.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/image/Image.h"

namespace vortana {

class WideImage {
 public:
  WideImage() = default;
  // A new raster of the given pixel size, every sample 0. Throws
  // std::bad_alloc when memory cannot be had.
  WideImage(int width, int height, Orientation orientation = Orientation::Up);

  bool empty() const { return width_ == 0 || height_ == 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t samplesPerRow() const { return static_cast<std::size_t>(width_) * 4; }
  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation orientation) { orientation_ = orientation; }

  std::uint16_t* row(int y) { return samples_.data() + samplesPerRow() * static_cast<std::size_t>(y); }
  const std::uint16_t* row(int y) const { return samples_.data() + samplesPerRow() * static_cast<std::size_t>(y); }
  std::uint16_t* data() { return samples_.data(); }
  const std::uint16_t* data() const { return samples_.data(); }

  // True when every alpha sample is 65535.
  bool opaque() const;

 private:
  int width_ = 0;
  int height_ = 0;
  Orientation orientation_ = Orientation::Up;
  std::vector<std::uint16_t> samples_;
};

// The picture turned upright as its orientation tag says (the tag becomes
// Up); pixels are moved, never resampled.
WideImage uprightWide(WideImage picture);

}  // namespace vortana
