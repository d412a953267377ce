#include "platform/image/Orientation.h"

#include <cstring>

namespace vortana {

Image drawUpright(const Image& image) {
  const Orientation o = image.orientation();
  const int sw = image.width();
  const int sh = image.height();
  const bool swap = orientationSwapsAxes(o);
  Image out(swap ? sh : sw, swap ? sw : sh, image.scale(), Orientation::Up);
  const int dw = out.width();
  const int dh = out.height();

  // For each upright pixel (x, y), the stored pixel that lands there. EXIF
  // orientations say where the stored top-left corner belongs.
  const auto source = [&](int x, int y) -> std::pair<int, int> {
    switch (o) {
      case Orientation::Up: return {x, y};
      case Orientation::UpMirrored: return {sw - 1 - x, y};
      case Orientation::Down: return {sw - 1 - x, sh - 1 - y};
      case Orientation::DownMirrored: return {x, sh - 1 - y};
      case Orientation::LeftMirrored: return {y, x};                      // EXIF 5
      case Orientation::Right: return {y, sh - 1 - x};                    // EXIF 6
      case Orientation::RightMirrored: return {sw - 1 - y, sh - 1 - x};   // EXIF 7
      case Orientation::Left: return {sw - 1 - y, x};                     // EXIF 8
    }
    return {x, y};
  };

#pragma omp parallel for schedule(static)
  for (int y = 0; y < dh; ++y) {
    std::uint8_t* dst = out.row(y);
    for (int x = 0; x < dw; ++x) {
      const auto [sx, sy] = source(x, y);
      std::memcpy(dst + 4 * x, image.row(sy) + 4 * sx, 4);
    }
  }
  return out;
}

}  // namespace vortana
