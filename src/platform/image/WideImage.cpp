/*
 * Holds the 16-bit RGBA raster and turns it upright. uprightWide builds a new raster of the
 * upright size; for each of its pixels, it copies the four samples of the stored pixel that the
 * orientation maps there.
 */
#include "platform/image/WideImage.h"

#include <algorithm>

namespace vortana {

// Negative sizes become 0, giving an empty raster. Every sample starts at 0, alpha included.
WideImage::WideImage(int width, int height, Orientation orientation)
    : width_(std::max(0, width)),
      height_(std::max(0, height)),
      orientation_(orientation),
      samples_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 4, 0) {}

bool WideImage::opaque() const {
  for (std::size_t i = 3; i < samples_.size(); i += 4)
    if (samples_[i] != 65535) return false;
  // An empty raster counts as opaque.
  return true;
}

WideImage uprightWide(WideImage picture) {
  const Orientation orientation = picture.orientation();
  // Up and empty pictures come back unchanged except that the tag is set to Up, so the result's
  // tag is always Up.
  if (orientation == Orientation::Up || picture.empty()) {
    picture.setOrientation(Orientation::Up);
    return picture;
  }
  const int w = picture.width(), h = picture.height();
  const bool swap = orientationSwapsAxes(orientation);
  // Quarter turns swap the sides: a 3×2 stored picture tagged Right becomes 2×3.
  WideImage upright(swap ? h : w, swap ? w : h);
  // For each upright pixel (x, y), the stored pixel it shows.
  const auto source = [&](int x, int y, int& sx, int& sy) {
    switch (orientation) {
      case Orientation::UpMirrored: sx = w - 1 - x; sy = y; break;
      case Orientation::Down: sx = w - 1 - x; sy = h - 1 - y; break;
      case Orientation::DownMirrored: sx = x; sy = h - 1 - y; break;
      case Orientation::LeftMirrored: sx = y; sy = x; break;            // EXIF 5: transposed
      // With w=3 and h=2, upright (0,0) shows stored (0,1), the bottom-left pixel, and upright
      // (1,0) shows stored (0,0).
      case Orientation::Right: sx = y; sy = h - 1 - x; break;           // EXIF 6: turned a quarter clockwise to show
      case Orientation::RightMirrored: sx = w - 1 - y; sy = h - 1 - x; break;  // EXIF 7
      case Orientation::Left: sx = w - 1 - y; sy = x; break;            // EXIF 8
      default: sx = x; sy = y; break;
    }
  };
#pragma omp parallel for schedule(static)
  // Each thread writes only its own upright rows and only reads the stored picture, so the rows
  // need no locking.
  for (int y = 0; y < upright.height(); ++y) {
    std::uint16_t* out = upright.row(y);
    for (int x = 0; x < upright.width(); ++x) {
      int sx = 0, sy = 0;
      source(x, y, sx, sy);
      const std::uint16_t* in = picture.row(sy) + 4 * static_cast<std::size_t>(sx);
      std::copy(in, in + 4, out + 4 * static_cast<std::size_t>(x));
    }
  }
  return upright;
}

}  // namespace vortana
