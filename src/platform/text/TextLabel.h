// A one-line text label rendered to an image: the stand-in for a label view
// drawn into an image context.
//
// The text is centred in the label's bounds; when it is wider than the label
// at the given font size and `shrinkToFit` is set, the size is lowered until
// it fits. The layer draws, bottom to top: its shadow (a Gaussian blur of the
// layer's alpha with σ = radius, offset (0, 0), black at the given opacity),
// the background colour, the text, the border inside the bounds.
#pragma once

#include <string>

#include "platform/foundation/Result.h"
#include "platform/image/Image.h"

namespace vortana {

struct Colour {
  double red = 0, green = 0, blue = 0, alpha = 1;  // 0..1, straight
};

struct TextLabelStyle {
  std::string text;        // UTF-8
  std::string fontFamily;  // looked up with fontconfig …
  std::string fontFile;    // … unless a file is given (tests pin one)
  double fontSize = 17;    // points
  bool shrinkToFit = false;
  double width = 0;  // bounds, points
  double height = 0;
  Colour textColour{0, 0, 0, 1};
  Colour backgroundColour{0, 0, 0, 0};
  Colour borderColour{0, 0, 0, 1};
  double borderWidth = 0;    // points
  double shadowRadius = 3;   // points
  double shadowOpacity = 0;  // 0 = no shadow
};

struct RenderedLabel {
  Image image;           // premultiplied, pixel size = bounds × scale rounded up
  double fontSize = 0;   // the size used after shrinking
  std::string fontFile;  // the face used
};

// Renders at `scale` pixels per point; fails when no font can be loaded.
Result<RenderedLabel> renderTextLabel(const TextLabelStyle& style, double scale);

}  // namespace vortana
