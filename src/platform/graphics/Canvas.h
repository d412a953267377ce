// A bitmap drawing canvas, the stand-in for the platform's 2-D drawing
// context.
//
// Coordinates have their origin at the bottom-left corner, y up, in pixels;
// pixel (i, j) covers [i, i+1) × [j, j+1) and is drawn when its centre falls
// inside the drawn shape. An opaque canvas keeps no alpha (RGBX, always
// opaque); a premultiplied canvas composites source-over with alpha.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/graphics/BlendMode.h"
#include "platform/graphics/Geometry.h"
#include "platform/image/Image.h"

namespace vortana {

// A picture handed out a row at a time on request, for drawing one that is
// never held whole (a layer made only where a drawing reads it). `row`
// may be called from several threads at once.
struct ImageRows {
  int width = 0;
  int height = 0;
  std::function<const std::uint8_t*(int row)> row;
};

class Canvas {
 public:
  enum class Kind { Opaque, Premultiplied };

  // A canvas cleared to black (opaque) or to transparent (premultiplied).
  Canvas(int width, int height, Kind kind, double scale = 1.0);
  // A canvas that draws onto an existing picture; its orientation tag is
  // dropped (the canvas has none).
  Canvas(Image target, Kind kind);
  // A canvas over a band of a taller picture: `band` holds the memory rows
  // [firstRow, firstRow + band.height()) of a picture `fullHeight` rows
  // tall and as wide as the band. Coordinates and the canvas's height are
  // the whole picture's; drawing lands only in the band's rows, each pixel
  // exactly as it would on the whole picture.
  Canvas(Image band, Kind kind, int fullHeight, int firstRow);

  int width() const { return target_.width(); }
  int height() const { return fullHeight_ >= 0 ? fullHeight_ : target_.height(); }
  Kind kind() const { return kind_; }

  // Concatenates onto the current transform (the new one applies first).
  void rotate(double radians);
  void translate(double tx, double ty);
  void resetTransform() { transform_ = {}; }
  void setTransform(const AffineTransform& transform) { transform_ = transform; }
  const AffineTransform& transform() const { return transform_; }

  void setBlendMode(BlendMode mode) { blendMode_ = mode; }
  void setAlpha(double alpha) { alpha_ = alpha < 0 ? 0 : (alpha > 1 ? 1 : alpha); }

  // Draws the image scaled (bilinear) into the rectangle, top row of the
  // image at the rectangle's top, with the current transform, blend mode and
  // alpha. The image's orientation tag is not applied.
  void drawImage(const Image& image, Rect rect);
  // The same from rows handed out on request, for a transform that neither
  // rotates nor shears (another draws nothing).
  void drawImage(const ImageRows& image, Rect rect);
  // The rows of an image `imageHeight` rows tall (ascending, each once)
  // that drawing it into `rect` reads for the rows this canvas holds, under
  // such a transform; none under another.
  std::vector<int> imageRowsRead(int imageHeight, Rect rect) const;

  // Fills the rectangle with one colour (straight RGBA, 0..1).
  void fillRect(Rect rect, float r, float g, float b, float a);

  // The finished picture; the canvas is empty afterwards.
  Image takeImage();
  const Image& image() const { return target_; }

 private:
  template <typename Sample>
  void paint(Rect rect, Sample&& sample);
  // drawImage for transforms without rotation or shear: sample positions
  // are computed per column and per row instead of per pixel.
  void drawImageAxisAligned(const ImageRows& image, Rect rect);
  struct AxisAlignedTaps;
  AxisAlignedTaps axisAlignedTaps(int imageWidth, int imageHeight, Rect rect) const;
  bool axisAligned() const { return transform_.b == 0 && transform_.c == 0 && transform_.a > 0 && transform_.d > 0; }

  // Device rows j (y up) of the whole picture held in the target: [bandLow, bandHigh).
  int bandLow() const { return height() - firstRow_ - target_.height(); }
  int bandHigh() const { return height() - firstRow_; }
  // The target's memory row of device row j.
  int memoryRow(int j) const { return height() - 1 - j - firstRow_; }

  Image target_;
  Kind kind_;
  int fullHeight_ = -1;  // a band's picture height; -1: the target is the whole picture
  int firstRow_ = 0;
  AffineTransform transform_;
  BlendMode blendMode_ = BlendMode::Normal;
  double alpha_ = 1.0;
};

}  // namespace vortana
