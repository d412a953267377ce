// The colour-controls filter: saturation, brightness and contrast.
//
// Our model of the platform filter (its maths is undocumented): per channel
// c in 0..1, saturation grey + s·(c − grey) with Rec. 709 weights, then
// brightness c + b, then contrast (c − 0.5)·k + 0.5, with no clamping
// between the steps and the 8-bit result clamped. Defaults are the
// identity: saturation 1, brightness 0, contrast 1.
#pragma once

#include "platform/image/Image.h"

namespace vortana {

struct ColorControls {
  double saturation = 1.0;
  double brightness = 0.0;
  double contrast = 1.0;

  // The mapped value of one channel, before rounding (saturation 1 only).
  double mapChannel(double c) const { return (c + brightness - 0.5) * contrast + 0.5; }
  // Filters an opaque picture in place.
  void applyInPlace(Image& image) const;
};

}  // namespace vortana
