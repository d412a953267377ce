// The raster every image operation works on.
//
// An Image is 8-bit RGBA, alpha premultiplied and last, rows top first with
// no padding (width × 4 bytes a row). It carries a scale (its size in points
// is its pixel size divided by the scale) and an orientation tag that says
// how the stored pixels must be turned to stand upright, like a photo whose
// camera was held sideways. Images move cheaply and copy only on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vortana {

// How the stored pixels are turned relative to upright. The numbers are the
// phone platform's image orientations (0 = up); EXIF numbers them 1–8.
enum class Orientation : int {
  Up = 0,
  Down = 1,   // turned 180°
  Left = 2,   // turned 90° counter-clockwise
  Right = 3,  // turned 90° clockwise
  UpMirrored = 4,
  DownMirrored = 5,
  LeftMirrored = 6,
  RightMirrored = 7,
};

// EXIF orientation (1–8) to the image orientation; values outside 1–8 are
// treated as 1 (upright), the safest reading of a damaged tag.
Orientation orientationFromExif(long exifValue);

// A premultiplied colour level with its pixel's alpha, as straight colour,
// rounded (0 for a clear pixel): what files that keep straight colour store.
inline std::uint8_t straightLevel(unsigned level, unsigned alpha) {
  if (alpha == 0) return 0;
  const unsigned straight = (level * 255u + alpha / 2) / alpha;
  return static_cast<std::uint8_t>(straight > 255u ? 255u : straight);
}
int exifFromOrientation(Orientation orientation);
// True when drawing upright swaps width and height.
bool orientationSwapsAxes(Orientation orientation);

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

class Image {
 public:
  Image() = default;
  // A new raster of the given pixel size; its pixels are uninitialised.
  // Throws std::bad_alloc when memory cannot be had.
  Image(int width, int height, double scale = 1.0, Orientation orientation = Orientation::Up);

  Image(Image&&) noexcept = default;
  Image& operator=(Image&&) noexcept = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  // A deep copy, made only when a caller asks for one.
  Image copy() const;

  bool empty() const { return width_ == 0 || height_ == 0; }
  int width() const { return width_; }    // pixels, as stored
  int height() const { return height_; }  // pixels, as stored
  std::size_t stride() const { return static_cast<std::size_t>(width_) * 4; }
  std::size_t byteCount() const { return stride() * static_cast<std::size_t>(height_); }

  double scale() const { return scale_; }
  void setScale(double scale) { scale_ = scale; }
  Orientation orientation() const { return orientation_; }
  void setOrientation(Orientation orientation) { orientation_ = orientation; }

  // The size in points once upright: the pixel size with the axes swapped for
  // sideways orientations, divided by the scale.
  Size size() const;

  std::uint8_t* data() { return pixels_.get(); }
  const std::uint8_t* data() const { return pixels_.get(); }
  std::uint8_t* row(int y) { return pixels_.get() + stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const { return pixels_.get() + stride() * static_cast<std::size_t>(y); }
  std::span<std::uint8_t> bytes() { return {pixels_.get(), byteCount()}; }
  std::span<const std::uint8_t> bytes() const { return {pixels_.get(), byteCount()}; }

  void fill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);

 private:
  struct FreePixels {
    std::size_t bytes;  // the size allocated, for releasePixels
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t[], FreePixels> pixels_;
  int width_ = 0;
  int height_ = 0;
  double scale_ = 1.0;
  Orientation orientation_ = Orientation::Up;
};

}  // namespace vortana
