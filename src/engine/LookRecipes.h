// The five looks and the chain every render runs.
//
// Bottom to top: the grainy picture → colour table → tone (looks 0 and 2)
// → motion blur → vignette → dust (screen) → "vi.png" (multiply, not for
// look 2) → date stamp (when on).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/MotionBlur.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/ColorCube.h"
#include "platform/image/Image.h"

namespace vortana {

inline constexpr int kLookCount = 5;
// A look of the person's own (a colour table they brought) runs the chain of
// looks 1, 3 and 4: its table, no tone stage (a table made elsewhere has its
// contrast already), the overlay texture on, like most of ours. Its table is
// given as LookInput::colourCube, with this look's number as cuFilter.
inline constexpr int kUserLookRecipe = 1;

struct DustChoice {
  int texture;  // filmDust<texture>.jpg
  double alpha;
};

// The dust row for a 32-bit random number: its three lowest bits.
DustChoice dustForRandom(std::uint32_t random);
// One 32-bit number from the operating system's random source.
std::uint32_t drawDustRandom();

// The tone stage of look k, if it has one.
std::optional<ColorControls> toneForLook(int look);
// The colour table of look k with its tone folded in, as one cube: nothing
// when the look has no readable table (or a tone that cannot be folded).
std::optional<ColorCube> colourCubeForLook(const std::vector<Image>& filterArray, int look);
// The blur length for a picture `width` pixels wide: width / 158, at most 20.
float blurForWidth(double width);

// Everything a render reads, explicitly: the app, the command line and the
// tests run the same chain over it.
struct LookInput {
  const Image* editOriImageFix = nullptr;              // upright picture with grain
  const std::vector<Image>* filterArray = nullptr;     // five LUT images
  int cuFilter = 0;                                    // the look
  std::uint32_t dustRandom = 0;                        // the render's random number
  const std::array<Image, 5>* dustTextures = nullptr;  // filmDust0 … 4
  const Image* viTexture = nullptr;
  const Image* lastD = nullptr;  // the stamp image
  bool dateStampOff = false;     // the "dateStamp" preference
  // The full picture's width when editOriImageFix is a shrunk copy of it (a
  // preview); 0 when it is the full picture. Every length the chain measures
  // in pixels (the blur, the stamp's bleed) is then scaled by the picture's
  // width over this one, so that the preview looks like the full render
  // shrunk; the stamp image and the textures are the caller's to shrink
  // (engine/LivePreview does all of it).
  double fullWidth = 0;
  // How much of the look, 0 … 1: the finished look mixed with the prepared
  // picture by this share (1: the look alone, 0: the prepared picture). The
  // date stamp is drawn on top at full strength whatever the share.
  double intensity = 1.0;
  // The look's colour stages made once (colourCubeForLook), for renders that
  // repeat one look (a preview following a slider); it must be cuFilter's,
  // or a look of the person's own (cuFilter kUserLookRecipe). Null: made
  // per render.
  const ColorCube* colourCube = nullptr;
};

// Mixes `look` towards `base` (both opaque, the same size): each byte becomes
// base + (look − base) × share, rounded; share 1 leaves `look` as it is.
void mixTowards(Image& look, const Image& base, double share);

// Runs the chain and returns `editImage` (opaque, upright, scale 1).
Image renderLook(const LookInput& input);
// The same over `picture`, a copy of editOriImageFix the caller no longer
// needs: the chain works in its memory (a one-look batch render saves a
// 48 MB buffer this way).
Image renderLook(const LookInput& input, Image picture);

// The chain's stages one by one, for a render that runs them over bands of
// rows (engine/BandRender); renderLook is these in order.
namespace lookstages {
// Colour table and tone of look `look` (0 … 4) from `in` into `out` (the
// same size; may be the same picture).
void colourStages(const LookInput& input, int look, const Image& in, Image& out);
// The blur of a look for a picture `width` pixels wide.
VortanaS blurFor(const LookInput& input, int width);
// What follows the blur and the vignette: dust, overlay, the mix with the
// prepared picture (its same rows; null at full intensity), the stamp.
// `blurred` holds the memory rows [firstRow, …) of a picture fullHeight
// rows tall.
Image finish(const LookInput& input, int look, Image blurred, const Image* prepared, int fullHeight, int firstRow);
// The stamp alone over prepared rows (a render at intensity 0).
Image stampOnly(const LookInput& input, Image picture, int fullHeight, int firstRow);
// The look's share, 0 … 1.
double share(const LookInput& input);
}  // namespace lookstages

}  // namespace vortana
