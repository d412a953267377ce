// "vortanaS": the radial, colour-fringed motion blur of the looks.
//
// Pixels near the centre stay sharp; towards the edges they are smeared
// along the line to the image centre, red least, then green, then blue. Per
// output pixel at destination coordinate dc (pixel centres, origin
// bottom-left, y up) of a picture of size (w, h):
//   d = |(dc / size − 0.5) · 2|                 0 at the centre, 1 mid-edge
//   s = clamp((d − start) / (1 − start), 0, 1)   strength
//   V = normalize((dc − size / 2) / size) · s · blur
//   channel k (1, 1.5, 2 for red, green, blue) averages the N = ⌊samples⌋
//   samples at dc − V · (k + i / samples), i = 0 … N − 1,
// read with a bilinear sampler that clamps at the edges; alpha is 1.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/image/Image.h"

namespace vortana {

namespace motionblur {
struct LadderTables;
}

// One entry of a filter's self-description.
struct FilterAttribute {
  std::string key;          // "inputBlur", …
  std::string displayName;  // "Blur", …
  std::string type;         // "CIAttributeTypeImage" or "CIAttributeTypeScalar"
  double identity = 0.0;
  double defaultValue = 0.0;
  double minimum = 0.0;
  double sliderMinimum = 0.0;
  double sliderMaximum = 0.0;
};

struct FilterAttributes {
  std::string displayName;
  std::vector<FilterAttribute> inputs;
};

class VortanaS {
 public:
  VortanaS() { setDefaults(); }

  // Blur 19, falloff 0, 4 samples: what the looks run with.
  void setDefaults();
  // The filter's self-description; its defaults (10, 0.2, 10) are only
  // announced, not used.
  static const FilterAttributes& customAttributes();

  const Image* inputImage = nullptr;
  double inputBlur = 19;    // kernel argument `blur`
  double inputFalloff = 0;  // kernel argument `start`
  double inputSamples = 4;  // kernel argument `sampleCount`

  // The blurred picture, over exactly the input's extent (empty without input).
  Image outputImage() const;
  // The same, handing each finished row (memory row index) to `eachRow`
  // while it is still in cache: the next stage of a chain runs fused.
  Image outputImage(const std::function<void(std::uint8_t* row, int y)>& eachRow) const;
  // The input rectangle a region of the output needs: the same rectangle
  // grown by one unit on every side, whatever the blur length.
  static Rect regionOfInterest(Rect output) {
    return {output.x - 1, output.y - 1, output.width + 2, output.height + 2};
  }
};

// The blur of one picture size, prepared once and run over bands of rows:
// the output rows of a band read the input rows up to reach() above and
// below the band. Each band's rows come out exactly as the whole picture's.
class MotionBlurBands {
 public:
  // The filter's settings (its inputImage is not read) for a picture of
  // width × height pixels.
  MotionBlurBands(const VortanaS& filter, int width, int height);
  ~MotionBlurBands();
  MotionBlurBands(const MotionBlurBands&) = delete;
  MotionBlurBands& operator=(const MotionBlurBands&) = delete;

  // How many rows above and below its own an output row reads, from the
  // blur's length and sample count: the farthest sample lies
  // |blur| · (2 + (N − 1) / samples) rows away, and the bilinear read takes
  // the row past it. At most the picture's height.
  int reach() const { return reach_; }

  // Output rows [first, first + count) into `out` (count rows of width × 4
  // bytes), from the input rows [windowFirst, windowFirst + windowRows)
  // held one after another in `window`; the window must hold every row
  // within reach() of the output rows (clipped to the picture). Each
  // finished row goes to `eachRow` (when set) with its row in the picture.
  void run(const std::uint8_t* window, int windowFirst, int windowRows, std::uint8_t* out, int first, int count,
           const std::function<void(std::uint8_t* row, int y)>& eachRow) const;

 private:
  int width_, height_;
  double falloff_, blur_, samples_;  // made usable for the float kernels
  int reach_;
  std::unique_ptr<motionblur::LadderTables> tables_;  // the 4-sample schedule's; null for the others
};

// The kernel for one output pixel, written plainly: the reference the fast
// path is checked against. (x, y) is the destination coordinate, y up.
void motionBlurPixel(const Image& image, double x, double y, double sampleCount, double start, double blur,
                     float out[3]);

}  // namespace vortana
