// The look chain over a picture streamed in bands of rows.
//
// Every stage of the chain is local: the grain, the colour cube and the
// tone, the vignette, the textures and the stamp work per pixel or per row
// from where the pixel sits in the whole picture; only the radial blur
// reads around a pixel, and never farther than its reach (a few dozen rows
// at most). So the render pulls the upright picture's rows from a source,
// keeps a window of them with the blur's reach above and below the band it
// finishes, and pushes finished rows to one sink per look: the memory it
// needs grows with the picture's width, not with its size. The result is
// the whole-picture render's (prepareEditScreen, then renderLook), byte for
// byte.
#pragma once

#include <memory>
#include <span>

#include "engine/Grain.h"
#include "engine/LookRecipes.h"
#include "platform/foundation/Result.h"
#include "platform/image/RowStream.h"

namespace vortana {

// Rows a band of a picture `width` pixels wide holds: about 1.5 MB of
// pixels (128 rows of a 12-megapixel photo), small enough that a band's
// stages work in the processor's cache and that the memory of a render
// stays nearly flat as pictures grow wider, large enough that a band's
// start costs little; 16 to 256 rows.
int bandRowsFor(int width);

// One look to render: its input (editOriImageFix is not read: the prepared
// picture is made from the source's rows, the grain drawn as the set-up
// draws it; fullWidth must be 0) and where its rows go.
struct BandedLook {
  LookInput input;
  RowSink* sink = nullptr;
};

// The render of one picture size in two steps, so that what the looks need
// before the first row (their colour tables with the tone, the blur's and
// the vignette's tables) is made while other set-up goes on: the stamp
// drawn, the first rows decoded. The looks are read again when the rows
// come (a look's stamp may be drawn meanwhile) and must outlive the render.
class BandedRender {
 public:
  BandedRender(std::span<const BandedLook> looks, int width, int height, int bandRows);
  ~BandedRender();
  BandedRender(const BandedRender&) = delete;
  BandedRender& operator=(const BandedRender&) = delete;

  // Reads the source's upright rows (the size given above), draws the grain
  // over them and runs each look's chain, handing every look's finished
  // rows to its sink in order. Once.
  Status run(RowSource& source);

 private:
  struct Prepared;
  int bandRows_;
  std::unique_ptr<Prepared> prepared_;  // null for no looks or no pixels
};

// Both steps at once: reads the source's upright rows, draws the grain over
// them and runs each look's chain, handing every look's finished rows to
// its sink in order. The first error of the source or a sink ends the
// render.
Status renderLooksInBands(RowSource& source, std::span<const BandedLook> looks, int bandRows);

}  // namespace vortana
