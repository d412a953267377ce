#include "engine/LookRecipes.h"

#include <sys/random.h>

#include <algorithm>
#include <random>

#include "engine/ColorTable.h"
#include "engine/FerroBlend.h"
#include "engine/MotionBlur.h"
#include "platform/filters/Vignette.h"

namespace vortana {
namespace {

// Texture and alpha by the random number's three lowest bits: filmDust1
// comes 3 times in 8, filmDust0 twice, the heavier ones once each.
constexpr DustChoice kDustTable[8] = {{0, 0.17}, {1, 0.16}, {2, 0.2}, {0, 0.17},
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

float blurForWidth(double width) { return static_cast<float>(std::min(width / 158.0, 20.0)); }

namespace {

// Colour table and tone of a look, from `in` into `out` (which may be the
// same picture). A missing or broken table leaves the colours as they are.
void colourStages(const LookInput& input, int look, const Image& in, Image& out) {
  std::optional<ColorCube> cube;
  if (input.filterArray != nullptr && static_cast<int>(input.filterArray->size()) > look)
    cube = filterWithLUT((*input.filterArray)[look], 64);
  const auto tone = toneForLook(look);
  if (cube && tone && tone->saturation == 1.0) {
    // The tone stage is affine per channel: folded into the cube, one pass
    // does both, with no rounding between them.
    cube->withAffineChannelMap(tone->contrast, (tone->brightness - 0.5) * tone->contrast + 0.5).apply(in, out);
    return;
  }
  if (cube) {
    cube->apply(in, out);
  } else {
    ColorCube().apply(in, out);  // no table: a plain copy
  }
  if (tone) tone->applyInPlace(out);
}

Image finishLook(const LookInput& input, int look, Image picture);

}  // namespace

Image renderLook(const LookInput& input) {
  if (input.editOriImageFix == nullptr || input.editOriImageFix->empty()) return {};
  const Image& source = *input.editOriImageFix;
  const int look = std::clamp(input.cuFilter, 0, kLookCount - 1);
  Image picture(source.width(), source.height(), source.scale());
  colourStages(input, look, source, picture);
  return finishLook(input, look, std::move(picture));
}

Image renderLook(const LookInput& input, Image picture) {
  if (picture.empty()) return {};
  const int look = std::clamp(input.cuFilter, 0, kLookCount - 1);
  colourStages(input, look, picture, picture);
  return finishLook(input, look, std::move(picture));
}

namespace {

Image finishLook(const LookInput& input, int look, Image picture) {
  VortanaS blur;
  blur.inputImage = &picture;
  blur.inputBlur = blurForWidth(picture.width());
  // The vignette darkens each blurred row as it leaves the blur.
  const Vignette::Rows vignette(Vignette{0.0, 0.5}, picture.width(), picture.height());
  Image blurred = blur.outputImage([&vignette](std::uint8_t* row, int y) { vignette.apply(row, y); });

  const DustChoice dust = dustForRandom(input.dustRandom);
  const Image* texture = input.dustTextures != nullptr ? &(*input.dustTextures)[dust.texture] : nullptr;
  FinishingLayers layers;
  layers.cuFilter = look;
  layers.lastD = input.lastD;
  layers.dateStampOff = input.dateStampOff;
  layers.viTexture = input.viTexture;
  return ferroBlend(std::move(blurred), texture, BlendMode::Screen, dust.alpha, true, layers);
}

}  // namespace

}  // namespace vortana
