#include "platform/text/TextLabel.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/text/FontLookup.h"

namespace vortana {
namespace {

struct FreeType {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeType() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

std::vector<char32_t> codePoints(const std::string& utf8) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  std::vector<char32_t> out;
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1))
    out.push_back(static_cast<char32_t>(text.char32At(i)));
  return out;
}

// FreeType's 26.6 fixed-point values in pixels.
double pixels(FT_Pos value) { return static_cast<double>(value) / 64.0; }

void setPixelSize(FT_Face face, double pixels) {
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(pixels * 64)), 72, 72);
}

// Advance width of the line in pixels at the face's current size, unhinted
// so that widths scale linearly with the size.
double lineWidth(FT_Face face, const std::vector<char32_t>& text) {
  double width = 0;
  FT_UInt previous = 0;
  for (char32_t c : text) {
    const FT_UInt glyph = FT_Get_Char_Index(face, c);
    if (previous != 0 && FT_HAS_KERNING(face)) {
      FT_Vector kern{};
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      width += pixels(kern.x);
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) == 0) width += pixels(face->glyph->advance.x);
    previous = glyph;
  }
  return width;
}

// Premultiplied float RGBA layer, 0..1.
struct Layer {
  int width, height;
  std::vector<float> px;
  Layer(int w, int h) : width(w), height(h), px(static_cast<std::size_t>(w) * h * 4, 0.0f) {}
  float* at(int x, int y) { return &px[(static_cast<std::size_t>(y) * width + x) * 4]; }

  // Paints a straight colour over the pixel with the given coverage.
  void over(int x, int y, const Colour& c, double coverage) {
    if (x < 0 || y < 0 || x >= width || y >= height || coverage <= 0) return;
    const auto a = static_cast<float>(c.alpha * std::min(coverage, 1.0));
    float* p = at(x, y);
    p[0] = static_cast<float>(c.red) * a + p[0] * (1 - a);
    p[1] = static_cast<float>(c.green) * a + p[1] * (1 - a);
    p[2] = static_cast<float>(c.blue) * a + p[2] * (1 - a);
    p[3] = a + p[3] * (1 - a);
  }
};

// Length of [a0, a1) ∩ [b0, b1).
double overlap(double a0, double a1, double b0, double b1) {
  return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

std::vector<float> gaussianBlur(const std::vector<float>& alpha, int w, int h, double sigma) {
  const int radius = std::max(1, static_cast<int>(std::ceil(sigma * 3)));
  std::vector<float> kernel(static_cast<std::size_t>(2 * radius + 1));
  float sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    kernel[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    sum += kernel[static_cast<std::size_t>(i + radius)];
  }
  for (float& k : kernel) k /= sum;
  // Outside the layer there is nothing: alpha 0. Each output sums its taps
  // from the left (top) tap on; where all of a pixel's taps lie inside, the
  // pixels of a row are summed side by side, tap by tap, in the same order
  // (a loop the compiler vectorises), the edges one by one, skipping the
  // taps outside.
  std::vector<float> tmp(alpha.size(), 0.0f), out(alpha.size(), 0.0f);
  const auto sumAt = [&](const float* line, std::size_t step, int size, int i) {
    float acc = 0;
    for (int k = -radius; k <= radius; ++k)
      if (i + k >= 0 && i + k < size) acc += kernel[static_cast<std::size_t>(k + radius)] * line[(i + k) * step];
    return acc;
  };
  const int innerX0 = std::min(radius, w), innerX1 = std::max(innerX0, w - radius);
  for (int y = 0; y < h; ++y) {
    const float* line = alpha.data() + static_cast<std::size_t>(y) * w;
    float* dst = tmp.data() + static_cast<std::size_t>(y) * w;
    for (int x = 0; x < innerX0; ++x) dst[x] = sumAt(line, 1, w, x);
    for (int k = -radius; k <= radius; ++k) {
      const float weight = kernel[static_cast<std::size_t>(k + radius)];
      for (int x = innerX0; x < innerX1; ++x) dst[x] += weight * line[x + k];
    }
    for (int x = innerX1; x < w; ++x) dst[x] = sumAt(line, 1, w, x);
  }
  for (int y = 0; y < h; ++y) {
    float* dst = out.data() + static_cast<std::size_t>(y) * w;
    if (y >= radius && y + radius < h) {
      for (int k = -radius; k <= radius; ++k) {
        const float weight = kernel[static_cast<std::size_t>(k + radius)];
        const float* line = tmp.data() + static_cast<std::size_t>(y + k) * w;
        for (int x = 0; x < w; ++x) dst[x] += weight * line[x];
      }
    } else {
      for (int x = 0; x < w; ++x) dst[x] = sumAt(tmp.data() + x, static_cast<std::size_t>(w), h, y);
    }
  }
  return out;
}

// ⌊v + ½⌋ for v in 0 … 255, as std::lround gives it, without the call: the
// sum is exact in double.
inline std::uint8_t roundLevel(float v) { return static_cast<std::uint8_t>(static_cast<double>(v) + 0.5); }

}  // namespace

Result<RenderedLabel> renderTextLabel(const TextLabelStyle& style, double scale) {
  if (scale <= 0) scale = 1;
  RenderedLabel out;
  out.fontFile = style.fontFile.empty() ? findFontFile(style.fontFamily) : style.fontFile;
  FreeType ft;
  if (FT_Init_FreeType(&ft.library) != 0) return Error{"cannot start FreeType"};
  if (out.fontFile.empty() || FT_New_Face(ft.library, out.fontFile.c_str(), 0, &ft.face) != 0)
    return Error{"cannot load a font for \"" + style.fontFamily + "\""};

  const double boundsW = style.width * scale;
  const double boundsH = style.height * scale;
  const int pixelW = std::max(0, static_cast<int>(std::ceil(boundsW - 1e-9)));
  const int pixelH = std::max(0, static_cast<int>(std::ceil(boundsH - 1e-9)));
  Layer layer(pixelW, pixelH);

  // Background and, later, the border cover the bounds; edge pixels by the
  // part of them that lies inside.
  for (int y = 0; y < pixelH; ++y)
    for (int x = 0; x < pixelW; ++x)
      layer.over(x, y, style.backgroundColour, overlap(x, x + 1, 0, boundsW) * overlap(y, y + 1, 0, boundsH));

  // Text: centred, shrunk until it fits the width.
  const std::vector<char32_t> text = codePoints(style.text);
  double size = style.fontSize * scale;
  setPixelSize(ft.face, size);
  double textW = lineWidth(ft.face, text);
  for (int i = 0; style.shrinkToFit && textW > boundsW && i < 8 && size > 1; ++i) {
    size = std::max(1.0, size * boundsW / textW * (i == 0 ? 1.0 : 0.995));
    setPixelSize(ft.face, size);
    textW = lineWidth(ft.face, text);
  }
  out.fontSize = size / scale;
  const double ascender = pixels(ft.face->size->metrics.ascender);
  const double descender = pixels(ft.face->size->metrics.descender);
  const double baseline = (boundsH - (ascender - descender)) / 2 + ascender;
  double pen = (boundsW - textW) / 2;
  FT_UInt previous = 0;
  for (char32_t c : text) {
    const FT_UInt glyph = FT_Get_Char_Index(ft.face, c);
    if (previous != 0 && FT_HAS_KERNING(ft.face)) {
      FT_Vector kern{};
      FT_Get_Kerning(ft.face, previous, glyph, FT_KERNING_UNFITTED, &kern);
      pen += pixels(kern.x);
    }
    previous = glyph;
    // Position the outline at the pen's sub-pixel offset before rasterising.
    const double whole = std::floor(pen);
    FT_Vector shift{static_cast<FT_Pos>(std::lround((pen - whole) * 64)), 0};
    FT_Set_Transform(ft.face, nullptr, &shift);
    if (FT_Load_Glyph(ft.face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int left = static_cast<int>(whole) + slot->bitmap_left;
    const int top = static_cast<int>(std::lround(baseline)) - slot->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row)
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const unsigned char coverage = bitmap.buffer[row * static_cast<unsigned>(bitmap.pitch) + col];
        layer.over(left + static_cast<int>(col), top + static_cast<int>(row), style.textColour, coverage / 255.0);
      }
    pen += pixels(slot->advance.x);
  }
  FT_Set_Transform(ft.face, nullptr, nullptr);

  // Border: a band of the border width inside the bounds.
  const double band = style.borderWidth * scale;
  if (band > 0) {
    for (int y = 0; y < pixelH; ++y)
      for (int x = 0; x < pixelW; ++x) {
        const double inX = overlap(x, x + 1, 0, boundsW);
        const double inY = overlap(y, y + 1, 0, boundsH);
        const double bandX = overlap(x, x + 1, 0, band) + overlap(x, x + 1, boundsW - band, boundsW);
        const double bandY = overlap(y, y + 1, 0, band) + overlap(y, y + 1, boundsH - band, boundsH);
        // Coverage of the union of the vertical and horizontal strips.
        const double coverage = std::min(inX, bandX) * inY + std::min(inY, bandY) * inX -
                                std::min(inX, bandX) * std::min(inY, bandY);
        layer.over(x, y, style.borderColour, coverage);
      }
  }

  // Shadow under the layer, from the layer's own alpha.
  std::vector<float> shadow;
  if (style.shadowOpacity > 0 && pixelW > 0 && pixelH > 0) {
    std::vector<float> alpha(static_cast<std::size_t>(pixelW) * pixelH);
    for (std::size_t i = 0; i < alpha.size(); ++i) alpha[i] = layer.px[i * 4 + 3];
    shadow = gaussianBlur(alpha, pixelW, pixelH, std::max(0.5, style.shadowRadius * scale));
  }

  out.image = Image(pixelW, pixelH, scale);
  std::uint8_t* dst = out.image.data();
  for (std::size_t i = 0; i < static_cast<std::size_t>(pixelW) * pixelH; ++i) {
    const float* p = &layer.px[i * 4];
    const float shadowAlpha = shadow.empty() ? 0.0f : shadow[i] * static_cast<float>(style.shadowOpacity);
    // Layer over a black shadow: colour gains nothing, alpha gains the shadow.
    const float a = p[3] + shadowAlpha * (1 - p[3]);
    for (int c = 0; c < 3; ++c) dst[i * 4 + c] = roundLevel(std::clamp(p[c], 0.0f, 1.0f) * 255);
    dst[i * 4 + 3] = roundLevel(std::clamp(a, 0.0f, 1.0f) * 255);
  }
  return out;
}

}  // namespace vortana
