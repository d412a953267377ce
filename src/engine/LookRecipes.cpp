#include "engine/LookRecipes.h"

#include <sys/random.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/ColorTable.h"
#include "engine/DateStamp.h"
#include "engine/FerroBlend.h"
#include "engine/MotionBlur.h"
#include "platform/filters/Vignette.h"
#include "platform/graphics/Canvas.h"

namespace vortana {
namespace {

// Texture and alpha by the random number's three lowest bits: filmDust1
// comes 3 times in 8, filmDust0 twice, the heavier ones once each.
constexpr DustChoice kDustTable[8] = {{0, 0.17}, {1, 0.16}, {2, 0.2},  {0, 0.17},
                                      {3, 0.4},  {4, 0.7},  {1, 0.16}, {1, 0.16}};

}  // namespace

DustChoice dustForRandom(std::uint32_t random) { return kDustTable[random & 7]; }

std::uint32_t drawDustRandom() {
  std::uint32_t value = 0;
  if (::getrandom(&value, sizeof value, 0) == static_cast<ssize_t>(sizeof value)) return value;
  return std::random_device{}();
}

std::optional<ColorControls> toneForLook(int look) {
  if (look == 0) return ColorControls{1.0, 0.07, 1.1};
  if (look == 2) return ColorControls{1.0, 0.0, 1.12};
  return std::nullopt;
}

std::optional<ColorCube> colourCubeForLook(const std::vector<Image>& filterArray, int look) {
  if (look < 0 || look >= static_cast<int>(filterArray.size())) return std::nullopt;
  auto cube = filterWithLUT(filterArray[static_cast<std::size_t>(look)], 64);
  if (!cube) return std::nullopt;
  const auto tone = toneForLook(look);
  if (!tone) return cube;
  // The tone stage is affine per channel when it leaves the saturation:
  // folded into the cube, one pass does both, with no rounding between them.
  if (tone->saturation != 1.0) return std::nullopt;
  return std::move(*cube).withAffineChannelMap(tone->contrast, (tone->brightness - 0.5) * tone->contrast + 0.5);
}

float blurForWidth(double width) { return static_cast<float>(std::min(width / 158.0, 20.0)); }

namespace lookstages {

// Colour table and tone of a look, from `in` into `out` (which may be the
// same picture). A missing or broken table leaves the colours as they are.
void colourStages(const LookInput& input, int look, const Image& in, Image& out) {
  if (input.colourCube != nullptr && input.colourCube->valid()) {
    input.colourCube->apply(in, out);
    return;
  }
  if (input.filterArray != nullptr) {
    if (auto folded = colourCubeForLook(*input.filterArray, look)) {
      folded->apply(in, out);
      return;
    }
  }
  std::optional<ColorCube> cube;
  if (input.filterArray != nullptr && static_cast<int>(input.filterArray->size()) > look)
    cube = filterWithLUT((*input.filterArray)[look], 64);
  if (cube) {
    cube->apply(in, out);
  } else {
    ColorCube().apply(in, out);  // no table: a plain copy
  }
  if (const auto tone = toneForLook(look)) tone->applyInPlace(out);
}

}  // namespace lookstages

namespace {

using lookstages::colourStages;

// What of the look a render keeps: 0 … 1.
double shareOf(const LookInput& input) { return std::clamp(input.intensity, 0.0, 1.0); }

// Pixels of the picture per pixel of the full-size one.
double lengthScale(const LookInput& input, const Image& picture) {
  return input.fullWidth > 0 ? picture.width() / input.fullWidth : 1.0;
}

// The date stamp alone over `picture` (memory rows [firstRow, …) of a
// picture fullHeight rows tall), when it is on.
Image withStamp(const LookInput& input, Image picture, double scale, int fullHeight, int firstRow) {
  picture.setScale(1.0);
  Canvas canvas(std::move(picture), Canvas::Kind::Opaque, fullHeight, firstRow);
  if (!input.dateStampOff && input.lastD != nullptr) drawDateStamp(canvas, *input.lastD, 2.0 * scale);
  return canvas.takeImage();
}

Image finishLook(const LookInput& input, int look, Image picture, const Image* prepared);

}  // namespace

void mixTowards(Image& look, const Image& base, double share) {
  if (share >= 1.0 || look.width() != base.width() || look.height() != base.height()) return;
  // Integer weights out of 256: a share of one half averages exactly.
  const int w = static_cast<int>(std::lround(std::clamp(share, 0.0, 1.0) * 256.0));
  const int height = look.height();
  const std::size_t bytes = look.stride();
#pragma omp parallel for schedule(static)
  for (int y = 0; y < height; ++y) {
    std::uint8_t* out = look.row(y);
    const std::uint8_t* in = base.row(y);
    for (std::size_t i = 0; i < bytes; ++i)
      out[i] = static_cast<std::uint8_t>((in[i] * (256 - w) + out[i] * w + 128) >> 8);
  }
}

Image renderLook(const LookInput& input) {
  if (input.editOriImageFix == nullptr || input.editOriImageFix->empty()) return {};
  const Image& source = *input.editOriImageFix;
  const double share = shareOf(input);
  if (share <= 0) return withStamp(input, source.copy(), lengthScale(input, source), source.height(), 0);
  const int look = std::clamp(input.cuFilter, 0, kLookCount - 1);
  Image picture(source.width(), source.height(), source.scale());
  colourStages(input, look, source, picture);
  return finishLook(input, look, std::move(picture), share < 1 ? &source : nullptr);
}

Image renderLook(const LookInput& input, Image picture) {
  if (picture.empty()) return {};
  const double share = shareOf(input);
  if (share <= 0) {
    const double scale = lengthScale(input, picture);
    const int height = picture.height();
    return withStamp(input, std::move(picture), scale, height, 0);
  }
  const int look = std::clamp(input.cuFilter, 0, kLookCount - 1);
  // A mix needs the prepared picture beside the look.
  const Image prepared = share < 1 ? picture.copy() : Image();
  colourStages(input, look, picture, picture);
  return finishLook(input, look, std::move(picture), share < 1 ? &prepared : nullptr);
}

namespace {

Image finishLook(const LookInput& input, int look, Image picture, const Image* prepared) {
  const VortanaS blur = lookstages::blurFor(input, picture.width());
  const MotionBlurBands bands(blur, picture.width(), picture.height());
  // The vignette darkens each blurred row as it leaves the blur.
  const Vignette::Rows vignette(Vignette{0.0, 0.5}, picture.width(), picture.height());
  Image blurred(picture.width(), picture.height(), picture.scale());
  bands.run(picture.data(), 0, picture.height(), blurred.data(), 0, picture.height(),
            [&vignette](std::uint8_t* row, int y) { vignette.apply(row, y); });
  picture = Image();
  const int height = blurred.height();
  return lookstages::finish(input, look, std::move(blurred), prepared, height, 0);
}

}  // namespace

namespace lookstages {

VortanaS blurFor(const LookInput& input, int width) {
  VortanaS blur;
  // A preview's blur is the full picture's, shrunk with the picture.
  blur.inputBlur = input.fullWidth > 0 ? blurForWidth(input.fullWidth) * (width / input.fullWidth)
                                       : blurForWidth(width);
  return blur;
}

Image finish(const LookInput& input, int look, Image blurred, const Image* prepared, int fullHeight, int firstRow) {
  const double scale = lengthScale(input, blurred);
  const DustChoice dust = dustForRandom(input.dustRandom);
  const Image* texture = input.dustTextures != nullptr ? &(*input.dustTextures)[dust.texture] : nullptr;
  FinishingLayers layers;
  layers.cuFilter = look;
  layers.lastD = input.lastD;
  layers.dateStampOff = input.dateStampOff || prepared != nullptr;  // a mix takes the stamp after it
  layers.viTexture = input.viTexture;
  layers.lengthScale = scale;
  Image finished = ferroBlendBand(std::move(blurred), fullHeight, firstRow, texture, BlendMode::Screen, dust.alpha,
                                  true, layers);
  if (prepared == nullptr) return finished;
  mixTowards(finished, *prepared, shareOf(input));
  return withStamp(input, std::move(finished), scale, fullHeight, firstRow);
}

Image stampOnly(const LookInput& input, Image picture, int fullHeight, int firstRow) {
  const double scale = lengthScale(input, picture);
  return withStamp(input, std::move(picture), scale, fullHeight, firstRow);
}

double share(const LookInput& input) { return shareOf(input); }

}  // namespace lookstages

}  // namespace vortana
