#include "engine/BandRender.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "engine/FerroBlend.h"
#include "engine/MotionBlur.h"
#include "platform/filters/Vignette.h"

namespace vortana {
namespace {

// Rows [first, first + count) of a picture, held one after another, with
// room for `capacity` rows: the blur reads its input from here.
class RowWindow {
 public:
  RowWindow(int width, int capacity)
      : stride_(4 * static_cast<std::size_t>(width)), pixels_(stride_ * static_cast<std::size_t>(capacity)) {}

  int first() const { return first_; }
  int count() const { return count_; }
  int end() const { return first_ + count_; }
  const std::uint8_t* data() const { return pixels_.data(); }
  const std::uint8_t* row(int y) const { return pixels_.data() + stride_ * static_cast<std::size_t>(y - first_); }

  // Forgets the rows above `y`.
  void dropBefore(int y) {
    const int drop = std::clamp(y - first_, 0, count_);
    if (drop == 0) return;
    std::memmove(pixels_.data(), pixels_.data() + stride_ * static_cast<std::size_t>(drop),
                 stride_ * static_cast<std::size_t>(count_ - drop));
    first_ += drop;
    count_ -= drop;
  }
  void append(const std::uint8_t* rows, int n) {
    std::memcpy(pixels_.data() + stride_ * static_cast<std::size_t>(count_), rows, stride_ * static_cast<std::size_t>(n));
    count_ += n;
  }

 private:
  std::size_t stride_;
  std::vector<std::uint8_t> pixels_;
  int first_ = 0;
  int count_ = 0;
};

// One look's state over the bands: its colour-staged rows within reach.
struct LookState {
  const BandedLook* look;
  LookInput input;  // the look's, with its colour stages made once
  std::optional<ColorCube> cube;
  int index;  // 0 … 4
  double share;
  std::unique_ptr<RowWindow> staged;  // null when the look keeps none of its own (share 0)
};

// The grain over rows [firstRow, …) of the upright picture, as the set-up
// draws it: in one pass from the noise function on pictures as wide as a
// phone photo, else the phone photo's layer stretched over the picture.
Image withGrain(Image rows, int width, int height, int firstRow, GrainCache& grain) {
  if (width >= 3024) {
    rows.setScale(1.0);
    overlayNoiseRows(rows.data(), width, firstRow, rows.height(), 0.3);
    return rows;
  }
  const auto layer = grain.layer(3024, 4032, 0.3);
  return ferroBlendBand(std::move(rows), height, firstRow, layer.get(), BlendMode::Overlay, 1.0, false,
                        FinishingLayers{});
}

// `count` rows of `window` from row `first`, as a picture of their own.
Image rowsOf(const RowWindow& window, int width, int first, int count) {
  Image out(width, count);
  std::memcpy(out.data(), window.row(first), out.byteCount());
  return out;
}

}  // namespace

Status renderLooksInBands(RowSource& source, std::span<const BandedLook> looks, GrainCache& grain, int bandRows) {
  const int w = source.width(), h = source.height();
  if (w <= 0 || h <= 0) return Error{"the picture has no pixels"};
  if (looks.empty()) return success();
  bandRows = std::max(bandRows, 1);

  // The blur depends on the picture's size alone: one for all the looks.
  const VortanaS blur = lookstages::blurFor(looks.front().input, w);
  const MotionBlurBands blurBands(blur, w, h);
  const int reach = blurBands.reach();
  const Vignette::Rows vignette(Vignette{0.0, 0.5}, w, h);
  // A window holds the reach above a band, the band, the reach below it,
  // and what one read brings beyond that.
  const int capacity = std::min(h, 2 * reach + 2 * bandRows);

  RowWindow prepared(w, 0);
  std::vector<LookState> states;
  // The prepared rows are kept only for a look that mixes them in or shows
  // them (intensity below 100 %).
  bool keepPrepared = false;
  states.reserve(looks.size());  // the looks' inputs point into their states
  for (const BandedLook& look : looks) {
    LookState& state = states.emplace_back(LookState{&look, look.input, {}, std::clamp(look.input.cuFilter, 0, kLookCount - 1),
                                                     lookstages::share(look.input), {}});
    if (state.share > 0) state.staged = std::make_unique<RowWindow>(w, capacity);
    // The colour table with its tone, made once for all the bands.
    if (state.share > 0 && state.input.colourCube == nullptr && state.input.filterArray != nullptr) {
      state.cube = colourCubeForLook(*state.input.filterArray, state.index);
      if (state.cube && state.cube->valid()) state.input.colourCube = &*state.cube;
    }
    keepPrepared = keepPrepared || state.share < 1;
  }
  if (keepPrepared) prepared = RowWindow(w, capacity);

  int readEnd = 0;  // rows read from the source so far
  for (int y0 = 0; y0 < h; y0 += bandRows) {
    const int y1 = std::min(h, y0 + bandRows);
    // Rows up to the reach below the band: read, grained, colour-staged.
    const int needed = std::min(h, y1 + reach);
    while (readEnd < needed) {
      const int first = readEnd;
      const int n = std::min(bandRows, h - first);
      Image rows(w, n);
      if (Status read = source.read(rows.data(), n); !read) return read;
      rows = withGrain(std::move(rows), w, h, first, grain);
      for (LookState& state : states) {
        if (!state.staged) continue;
        Image staged(w, n);
        lookstages::colourStages(state.input, state.index, rows, staged);
        state.staged->append(staged.data(), n);
      }
      if (keepPrepared) prepared.append(rows.data(), n);
      readEnd += n;
    }

    const int count = y1 - y0;
    for (LookState& state : states) {
      const LookInput& input = state.input;
      Image band;
      if (!state.staged) {
        band = lookstages::stampOnly(input, rowsOf(prepared, w, y0, count), h, y0);
      } else {
        Image blurred(w, count);
        blurBands.run(state.staged->data(), state.staged->first(), state.staged->count(), blurred.data(), y0, count,
                      [&vignette](std::uint8_t* row, int y) { vignette.apply(row, y); });
        Image base;
        if (state.share < 1) base = rowsOf(prepared, w, y0, count);
        band = lookstages::finish(input, state.index, std::move(blurred), state.share < 1 ? &base : nullptr, h, y0);
      }
      if (Status written = state.look->sink->write(band.data(), count); !written) return written;
    }
    // The next band reads from the reach above it on.
    const int keep = y1 - reach;
    prepared.dropBefore(keep);
    for (LookState& state : states)
      if (state.staged) state.staged->dropBefore(keep);
  }
  return success();
}

}  // namespace vortana
