/*
 * Builds a film camera's date imprint: the date is formatted and padded, then a label sized from
 * the picture's orientation and width is rendered, and that image is drawn onto a finished
 * picture. stampGeometry supplies imageWithView's label size and font size, while drawDateStamp
 * needs only the rendered image and takes the stamp's size from it.
 */
#include "engine/DateStamp.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <numbers>

#include "platform/text/TextLabel.h"

namespace vortana {
namespace {

constexpr double kLandscapeWidthFactor = 0.106646825396825;
constexpr double kPortraitWidthFactor = 0.142195767195767;
constexpr double kHeightFactor = 0.255813953488372;
constexpr double kFontFactor = 0.13953488372093;
// (204, 197, 169): the warm off-white of a camera's date imprint.
constexpr Colour kStampColour{0.8, 0.772549, 0.662745, 1.0};

}  // namespace

std::string getDateString(Date date, const std::string& timeZone) {
  // The pattern is derived for the en_US locale from the template, so that locale sets the order
  // and punctuation of the fields.
  const std::string pattern = datePatternFromTemplate("EEE, MMM d, ''yy", "en_US");
  return formatDate(date, pattern, "en_US", timeZone);
}

std::string stampText(const std::string& imageDate) {
  // One leading space and two trailing spaces pad the text inside the label's border; upper-casing
  // follows en_US rules.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(" " + imageDate + "  ");
  text.toUpper(icu::Locale("en_US"));
  std::string out;
  text.toUTF8String(out);
  return out;
}

StampGeometry stampGeometry(Size oriSize) {
  StampGeometry g;
  // Only a strictly wider picture counts as landscape, so a square picture takes the portrait
  // factor.
  g.widthFactor = oriSize.width > oriSize.height ? kLandscapeWidthFactor : kPortraitWidthFactor;
  g.width = oriSize.width * g.widthFactor + 0.1;
  g.height = g.width * kHeightFactor + 0.1;
  g.fontSize = g.width * kFontFactor;
  return g;
}

Image imageWithView(Size oriSize, const std::string& imageDate, double screenScale, const std::string& fontFile) {
  if (imageDate.empty()) return {};
  const StampGeometry g = stampGeometry(oriSize);
  TextLabelStyle style;
  style.text = stampText(imageDate);
  style.fontFamily = "HelveticaNeue";
  style.fontFile = fontFile;
  style.fontSize = g.fontSize;
  style.shrinkToFit = true;
  style.width = g.width;
  style.height = g.height;
  style.textColour = kStampColour;
  style.backgroundColour = kStampColour;
  // The background is the text colour at 0.2 alpha, which tints the label without hiding the
  // picture.
  style.backgroundColour.alpha = 0.2;
  style.borderColour = kStampColour;
  style.borderWidth = 1.2;
  style.shadowRadius = 2.0;
  style.shadowOpacity = 0.8;
  auto label = renderTextLabel(style, screenScale);
  if (!label) return {};
  return std::move(label->image);
}

void drawDateStamp(Canvas& canvas, const Image& lastD, double bleed) {
  if (lastD.empty()) return;
  const Size stamp = lastD.size();
  const double lw = stamp.width;
  const double lh = stamp.height;
  // The transform is saved so that the portrait branch's rotate and translate do not carry over to
  // later drawing on the canvas.
  const AffineTransform saved = canvas.transform();
  if (canvas.width() >= canvas.height()) {
    // Square pictures also take this branch (>=); a y of −bleed puts bleed pixels of the stamp
    // beyond the canvas edge.
    canvas.drawImage(lastD, {canvas.width() - 2 * lw, -bleed, lw, lh});
  } else {
    // Turned 270° counter-clockwise and shifted: a point (px, py) of the
    // rectangle lands at (py, lw − px), so the stamp runs up the left edge
    // from lw to 2·lw above the bottom.
    canvas.rotate(3 * std::numbers::pi / 2);
    canvas.translate(-lw, 0);
    canvas.drawImage(lastD, {-lw, -bleed, lw, lh});
  }
  canvas.setTransform(saved);
}

}  // namespace vortana
