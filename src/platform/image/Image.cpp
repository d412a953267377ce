/*
 * Maps EXIF orientation numbers 1–8 to and from Orientation, and implements Image's allocation,
 * copy, upright size and fill. Pixel memory comes from allocatePixels and returns through
 * FreePixels with the byte count the constructor recorded.
 */
#include "platform/image/Image.h"

#include <algorithm>
#include <cstring>

#include "platform/image/PixelMemory.h"

namespace vortana {

// Any value outside 2–8, including 1, a negative or a damaged one, gives Up.
Orientation orientationFromExif(long exifValue) {
  switch (exifValue) {
    case 2:
      return Orientation::UpMirrored;
    case 3:
      return Orientation::Down;
    case 4:
      return Orientation::DownMirrored;
    case 5:
      return Orientation::LeftMirrored;
    case 6:
      return Orientation::Right;
    case 7:
      return Orientation::RightMirrored;
    case 8:
      return Orientation::Left;
    default:
      return Orientation::Up;
  }
}

// The inverse of orientationFromExif; the final return covers an enum value outside the eight
// named ones.
int exifFromOrientation(Orientation orientation) {
  switch (orientation) {
    case Orientation::Up:
      return 1;
    case Orientation::UpMirrored:
      return 2;
    case Orientation::Down:
      return 3;
    case Orientation::DownMirrored:
      return 4;
    case Orientation::LeftMirrored:
      return 5;
    case Orientation::Right:
      return 6;
    case Orientation::RightMirrored:
      return 7;
    case Orientation::Left:
      return 8;
  }
  return 1;
}

bool orientationSwapsAxes(Orientation orientation) {
  switch (orientation) {
    case Orientation::Left:
    case Orientation::Right:
    case Orientation::LeftMirrored:
    case Orientation::RightMirrored:
      return true;
    default:
      return false;
  }
}

void Image::FreePixels::operator()(std::uint8_t* p) const { releasePixels(p, bytes); }

// Negative sizes clamp to 0, and a zero byteCount leaves pixels_ null, so an empty Image has a
// null data() and an empty byte span.
Image::Image(int width, int height, double scale, Orientation orientation)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), scale_(scale), orientation_(orientation) {
  if (byteCount() > 0) pixels_ = {allocatePixels(byteCount()), FreePixels{byteCount()}};
}

Image Image::copy() const {
  Image out(width_, height_, scale_, orientation_);
  if (byteCount() > 0) std::memcpy(out.data(), data(), byteCount());
  return out;
}

// A scale of 0 or less counts as 1. Example: 4000 × 3000 stored, scale 2, Right gives 1500 × 2000
// points.
Size Image::size() const {
  const double s = scale_ > 0 ? scale_ : 1.0;
  const double w = width_ / s;
  const double h = height_ / s;
  return orientationSwapsAxes(orientation_) ? Size{h, w} : Size{w, h};
}

// Writes the four bytes exactly as given at each pixel; an empty Image has byteCount 0 and is left
// unchanged.
void Image::fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  const std::uint8_t px[4] = {r, g, b, a};
  std::uint8_t* p = data();
  for (std::size_t i = 0; i < byteCount(); i += 4) std::memcpy(p + i, px, 4);
}

}  // namespace vortana
