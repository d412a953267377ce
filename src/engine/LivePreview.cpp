/*
 * Builds what a preview render reads. It picks a size within the bounds, shrinks the prepared
 * picture and the stamp by it, and shrinks only the textures larger than the preview. previewInput
 * then points a full render's input at these members, so the PreviewSource must outlive every use
 * of the input it returns.
 */
#include "engine/LivePreview.h"

#include <algorithm>
#include <cmath>

#include "platform/image/Downscale.h"

namespace vortana {
namespace {

// A texture stretched over a picture of pictureWidth × pictureHeight: shrunk
// to it along each axis where it is larger, copied as it is otherwise.
Image textureFor(const Image& texture, int pictureWidth, int pictureHeight) {
  if (texture.empty()) return {};
  if (texture.width() <= pictureWidth && texture.height() <= pictureHeight) return texture.copy();
  // Only the larger axes shrink: a 4000 × 3000 texture over a 1200 × 1600 preview becomes 1200 ×
  // 1600.
  return downscaleArea(texture, std::min(texture.width(), pictureWidth), std::min(texture.height(), pictureHeight));
}

// The stamp image shrunk by `factor`, its density kept: its size in points
// (where the chain draws it) is the full stamp's times the factor.
Image shrunkStamp(const Image& lastD, double factor) {
  if (lastD.empty()) return {};
  // Each side is at least one pixel however small the factor.
  const int width = std::max(1, static_cast<int>(std::lround(lastD.width() * factor)));
  const int height = std::max(1, static_cast<int>(std::lround(lastD.height() * factor)));
  // A factor of 1 or more copies the stamp; it is never enlarged.
  Image stamp = factor < 1 ? downscaleArea(lastD, width, height) : lastD.copy();
  // Points = pixels / scale: the width lands exactly on the scaled width.
  stamp.setScale(stamp.width() / (lastD.size().width * factor));
  return stamp;
}

}  // namespace

PixelSize previewSize(int fullWidth, int fullHeight, int maxWidth, int maxHeight) {
  // Any non-positive side gives a 0 × 0 size, which makePreviewSource takes as no preview.
  if (fullWidth <= 0 || fullHeight <= 0 || maxWidth <= 0 || maxHeight <= 0) return {};
  // Capped at 1 so the preview is never enlarged: 3024 × 4032 within 1000 × 1000 gives factor
  // 0.248 and 750 × 1000.
  const double factor = std::min(
      {1.0, static_cast<double>(maxWidth) / fullWidth, static_cast<double>(maxHeight) / fullHeight});
  return {std::clamp(static_cast<int>(std::lround(fullWidth * factor)), 1, fullWidth),
          std::clamp(static_cast<int>(std::lround(fullHeight * factor)), 1, fullHeight)};
}

PreviewSource makePreviewLayers(int fullWidth, PixelSize size, const Image& lastD, const LookResources* textures) {
  PreviewSource preview;
  // An unusable size leaves fullWidth 0 and every layer empty.
  if (fullWidth <= 0 || size.width <= 0 || size.height <= 0) return preview;
  preview.fullWidth = fullWidth;
  preview.lastD = shrunkStamp(lastD, static_cast<double>(size.width) / fullWidth);
  if (textures != nullptr) {
    const auto larger = [&size](const Image& texture) {
      return texture.width() > size.width || texture.height() > size.height;
    };
    // When any dust texture is larger, all five are made (the fitting ones copied), since
    // previewInput swaps in the whole array once any entry is non-empty.
    if (std::any_of(textures->dustTextures.begin(), textures->dustTextures.end(), larger)) {
      for (std::size_t i = 0; i < preview.dustTextures.size(); ++i)
        preview.dustTextures[i] = textureFor(textures->dustTextures[i], size.width, size.height);
    }
    if (larger(textures->viTexture)) preview.viTexture = textureFor(textures->viTexture, size.width, size.height);
  }
  return preview;
}

PreviewSource makePreviewSource(const Image& editOriImageFix, const Image& lastD, const LookResources* textures,
                                int maxWidth, int maxHeight) {
  const PixelSize size = previewSize(editOriImageFix.width(), editOriImageFix.height(), maxWidth, maxHeight);
  // A zero width means an empty picture or bounds, and gives an empty source.
  if (size.width == 0) return {};
  PreviewSource preview = makePreviewLayers(editOriImageFix.width(), size, lastD, textures);
  preview.editOriImageFix = downscaleArea(editOriImageFix, size.width, size.height);
  return preview;
}

LookInput previewInput(LookInput full, const PreviewSource& preview) {
  full.editOriImageFix = &preview.editOriImageFix;
  full.lastD = &preview.lastD;
  const auto own = [](const Image& texture) { return !texture.empty(); };
  if (std::any_of(preview.dustTextures.begin(), preview.dustTextures.end(), own))
    full.dustTextures = &preview.dustTextures;
  if (own(preview.viTexture)) full.viTexture = &preview.viTexture;
  // The full width lets lengths such as the blur be scaled from the full picture.
  full.fullWidth = preview.fullWidth;
  return full;
}

}  // namespace vortana
