// The date imprint of a film camera: the date text, the stamp image and
// where the stamp goes on a finished picture.
#pragma once

#include <string>

#include "platform/foundation/DateFormat.h"
#include "platform/graphics/Canvas.h"
#include "platform/image/Image.h"

namespace vortana {

// The picture's date as the stamp prints it, e.g. "Sat, Dec 12, 26": the
// en_US pattern derived from the template "EEE, MMM d, ''yy", in the given
// time zone (empty: the machine's).
std::string getDateString(Date date, const std::string& timeZone = {});

// " %@  " around the date text, upper-cased: " SAT, DEC 12, 26  ".
std::string stampText(const std::string& imageDate);

// Stamp size for an upright picture of `oriSize` pixels. The width factors
// tie the label to the short side of a 3024 × 4032 photograph: both
// 3024 × 0.1421957… and 4032 × 0.1066468… give 430.
struct StampGeometry {
  double widthFactor = 0;
  double width = 0;     // lw, points
  double height = 0;    // lh, points
  double fontSize = 0;  // before shrinking to fit
};
StampGeometry stampGeometry(Size oriSize);

// The stamp image `lastD`: the label rendered at `screenScale` (the command
// line uses 2). An empty date text gives an empty image, which draws
// nothing: a frame without a date would only look broken. `fontFile` pins
// the face (tests); empty looks "HelveticaNeue" up.
Image imageWithView(Size oriSize, const std::string& imageDate, double screenScale, const std::string& fontFile = {});

// Draws the stamp on a finished picture, with the canvas's current blend
// mode and alpha: along the bottom edge for landscape and square pictures,
// its right end one stamp length in from the right border; along the left
// edge, turned a quarter, for portrait pictures. 2 pixels fall outside the
// picture, like a real imprint that runs off the frame (`bleed` pixels: a
// picture shown smaller than its full size lets proportionally less run
// off). The canvas's transform is restored afterwards.
void drawDateStamp(Canvas& canvas, const Image& lastD, double bleed = 2.0);

}  // namespace vortana
