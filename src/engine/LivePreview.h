// The looks at screen size: the same chain over a shrunk copy of the
// prepared picture, every length scaled so that the preview looks like the
// full render shrunk to the screen, in a fraction of its time.
//
// What changes with the size, and how it follows: the grain is in the
// prepared picture, so shrinking the picture shrinks it; the blur length is
// the full picture's, scaled (LookInput::fullWidth); the vignette and the
// textures are laid over the whole picture whatever its size, and textures
// larger than the preview are shrunk once with an area filter so that a
// small preview does not alias them; the stamp image is shrunk by the same
// factor and runs off the edge by a scaled bleed.
#pragma once

#include <array>

#include "engine/EditSetup.h"
#include "engine/LookRecipes.h"
#include "platform/image/Image.h"

namespace vortana {

// The size of a preview of a `full` picture within maxWidth × maxHeight
// pixels: the proportions kept, each side rounded and at least 1, never
// larger than the picture.
struct PixelSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};
PixelSize previewSize(int fullWidth, int fullHeight, int maxWidth, int maxHeight);

// Everything a preview render reads that differs from the full render,
// made once per picture (a few milliseconds for a 12-megapixel photo).
struct PreviewSource {
  Image editOriImageFix;  // the prepared picture, shrunk with an area filter
  Image lastD;            // the stamp image, shrunk by the same factor
  // The textures shrunk to the preview when it is smaller than they are;
  // empty when the full render's serve as they are (no copy is kept).
  std::array<Image, 5> dustTextures;
  Image viTexture;
  double fullWidth = 0;  // the full picture's width

  bool empty() const { return editOriImageFix.empty(); }
};

// The preview of `editOriImageFix` (the prepared picture) within
// maxWidth × maxHeight, with its stamp and textures. `textures` may be
// null (no dust, no overlay).
PreviewSource makePreviewSource(const Image& editOriImageFix, const Image& lastD, const LookResources* textures,
                                int maxWidth, int maxHeight);

// The same without the picture: the stamp and textures of a `size` preview
// of a picture fullWidth pixels wide, for callers that bring the picture at
// that size themselves (a viewfinder's frames); editOriImageFix stays empty.
PreviewSource makePreviewLayers(int fullWidth, PixelSize size, const Image& lastD, const LookResources* textures);

// `full`, the input of a full render, turned to render the preview: the same
// look, dust, intensity and stamp setting over the preview's pictures.
LookInput previewInput(LookInput full, const PreviewSource& preview);

}  // namespace vortana
