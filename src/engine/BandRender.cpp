#include "engine/BandRender.h"

#include <omp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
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
  // Room for `capacity` rows; the rows held move back to the start of the
  // buffer only when new ones would not fit behind them.
  RowWindow(int width, int capacity)
      : stride_(4 * static_cast<std::size_t>(width)), pixels_(stride_ * static_cast<std::size_t>(capacity)) {}

  int first() const { return first_; }
  int count() const { return count_; }
  const std::uint8_t* data() const { return pixels_.data() + stride_ * static_cast<std::size_t>(start_); }
  const std::uint8_t* row(int y) const { return data() + stride_ * static_cast<std::size_t>(y - first_); }
  std::uint8_t* row(int y) { return pixels_.data() + stride_ * static_cast<std::size_t>(start_ + y - first_); }

  // Forgets the rows above `y`.
  void dropBefore(int y) {
    const int drop = std::clamp(y - first_, 0, count_);
    start_ += drop;
    first_ += drop;
    count_ -= drop;
  }
  // Room for the next n rows, filled by the caller.
  void extend(int n) {
    const std::size_t needed = stride_ * static_cast<std::size_t>(start_ + count_ + n);
    if (needed > pixels_.size() && start_ > 0) {
      std::memmove(pixels_.data(), data(), stride_ * static_cast<std::size_t>(count_));
      start_ = 0;
    }
    count_ += n;
    if (pixels_.size() < stride_ * static_cast<std::size_t>(start_ + count_))
      pixels_.resize(stride_ * static_cast<std::size_t>(start_ + count_));
  }

 private:
  std::size_t stride_;
  std::vector<std::uint8_t> pixels_;
  int start_ = 0;  // the buffer's row holding row `first_`
  int first_ = 0;
  int count_ = 0;
};

// Threads that each take one part of a band's work, started once per
// render. They wait blocked, never spinning, so that a band's fork and join
// stay cheap when other work (the decoder's and the encoder's threads,
// other programs) shares the cores. Inside a part the stages' own parallel
// loops run on the part's thread alone.
class Crew {
 public:
  explicit Crew(int size) : size_(std::max(size, 1)) {
    for (int p = 1; p < size_; ++p) helpers_.emplace_back([this, p] { serve(p); });
  }
  ~Crew() {
    {
      const std::lock_guard hold(lock_);
      closing_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int size() const { return size_; }

  // Runs work(p) for every part p, part 0 on the calling thread; returns
  // when all are done.
  void run(const std::function<void(int)>& work) {
    {
      const std::lock_guard hold(lock_);
      work_ = &work;
      pending_ = size_ - 1;
      ++round_;
    }
    wake_.notify_all();
    work(0);
    std::unique_lock hold(lock_);
    done_.wait(hold, [this] { return pending_ == 0; });
    work_ = nullptr;
  }

 private:
  void serve(int part) {
    omp_set_num_threads(1);
    std::uint64_t seen = 0;
    std::unique_lock hold(lock_);
    while (true) {
      wake_.wait(hold, [&] { return closing_ || round_ != seen; });
      if (closing_) return;
      seen = round_;
      const std::function<void(int)>* work = work_;
      hold.unlock();
      (*work)(part);
      hold.lock();
      if (--pending_ == 0) done_.notify_one();
    }
  }

  int size_;
  std::vector<std::thread> helpers_;
  std::mutex lock_;
  std::condition_variable wake_, done_;
  const std::function<void(int)>* work_ = nullptr;
  int pending_ = 0;
  std::uint64_t round_ = 0;
  bool closing_ = false;
};

// The calling thread's parallel loops on one thread for a while.
class AloneInScope {
 public:
  AloneInScope() : saved_(omp_get_max_threads()) { omp_set_num_threads(1); }
  ~AloneInScope() { omp_set_num_threads(saved_); }
  AloneInScope(const AloneInScope&) = delete;
  AloneInScope& operator=(const AloneInScope&) = delete;

 private:
  int saved_;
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

// The grain over rows [firstRow, firstRow + count) of the upright picture,
// in place, as the set-up draws it: in one pass from the noise function on
// pictures as wide as a phone photo, else the phone photo's layer
// stretched over the picture.
void grainRows(std::uint8_t* rows, int width, int height, int firstRow, int count) {
  if (width >= 3024) {
    overlayNoiseRows(rows, width, firstRow, count, 0.3);
  } else {
    overlayStretchedNoiseRows(rows, width, height, firstRow, count, 0.3);
  }
}

// `count` rows of `window` from row `first`, as a picture of their own.
Image rowsOf(const RowWindow& window, int width, int first, int count) {
  Image out(width, count);
  std::memcpy(out.data(), window.row(first), out.byteCount());
  return out;
}

}  // namespace

int bandRowsFor(int width) {
  constexpr long kBandBytes = 128L * 3024 * 4;
  return static_cast<int>(std::clamp(kBandBytes / (4L * std::max(width, 1)), 16L, 256L));
}

// What the looks need before the first row: made once per picture.
struct BandedRender::Prepared {
  Prepared(std::span<const BandedLook> looks, int width, int height)
      : w(width),
        h(height),
        blurBands(lookstages::blurFor(looks.front().input, width), width, height),
        reach(blurBands.reach()),
        vignette(Vignette{0.0, 0.5}, width, height) {}

  int w, h;
  // The blur depends on the picture's size alone: one for all the looks.
  MotionBlurBands blurBands;
  int reach;
  // Rows a window holds: the reach above a band, the band and the reach
  // below it, and room for one band more, so that the rows kept move to
  // the front once every other band.
  int windowRows = 0;
  Vignette::Rows vignette;
  std::vector<LookState> states;
  // The prepared rows are kept only for a look that mixes them in or shows
  // them (intensity below 100 %).
  bool keepPrepared = false;
};

BandedRender::BandedRender(std::span<const BandedLook> looks, int width, int height, int bandRows)
    : bandRows_(std::max(bandRows, 1)) {
  if (width <= 0 || height <= 0 || looks.empty()) return;
  prepared_ = std::make_unique<Prepared>(looks, width, height);
  Prepared& made = *prepared_;
  made.windowRows = std::min(height, 2 * made.reach + 2 * bandRows_);
  made.states.reserve(looks.size());  // the looks' inputs point into their states
  for (const BandedLook& look : looks) {
    LookState& state = made.states.emplace_back(LookState{
        &look, look.input, {}, std::clamp(look.input.cuFilter, 0, kLookCount - 1), lookstages::share(look.input), {}});
    if (state.share > 0) state.staged = std::make_unique<RowWindow>(width, made.windowRows);
    // The colour table with its tone, made once for all the bands.
    if (state.share > 0 && state.input.colourCube == nullptr && state.input.filterArray != nullptr) {
      state.cube = colourCubeForLook(*state.input.filterArray, state.index);
      if (state.cube && state.cube->valid()) state.input.colourCube = &*state.cube;
    }
    made.keepPrepared = made.keepPrepared || state.share < 1;
  }
}

BandedRender::~BandedRender() = default;

Status BandedRender::run(RowSource& source) {
  if (source.width() <= 0 || source.height() <= 0) return Error{"the picture has no pixels"};
  if (!prepared_) return success();
  if (source.width() != prepared_->w || source.height() != prepared_->h)
    return Error{"the picture's size is not the one the render was made for"};
  Prepared& made = *prepared_;
  std::vector<LookState>& states = made.states;
  const int w = made.w, h = made.h, reach = made.reach, bandRows = bandRows_;
  const bool keepPrepared = made.keepPrepared;
  const MotionBlurBands& blurBands = made.blurBands;
  const Vignette::Rows& vignette = made.vignette;
  RowWindow prepared(w, keepPrepared ? made.windowRows : 0);
  // The work of a band is split into as many runs of rows as there are
  // threads, each run taking every stage, so that a band costs one fork
  // and join (the stages' own threads stay idle inside it): waiting threads
  // are few even when other work shares the cores.
  Crew crew(omp_get_max_threads());
  const AloneInScope alone;
  const int parts = crew.size();
  const auto partOf = [parts](int first, int count, int p) {
    const int from = first + static_cast<int>(static_cast<long>(count) * p / parts);
    const int to = first + static_cast<int>(static_cast<long>(count) * (p + 1) / parts);
    return std::pair{from, to - from};
  };
  const std::size_t stride = 4 * static_cast<std::size_t>(w);
  // The rows read for a band, grained in place: the band and the reach
  // below it (more for the first band), made once.
  std::vector<std::uint8_t> read(stride * static_cast<std::size_t>(std::min(h, bandRows + reach)));
  // Each part's finished rows per look, handed to the sinks in order.
  std::vector<Image> finished(static_cast<std::size_t>(parts) * states.size());
  int readEnd = 0;  // rows read from the source so far
  for (int y0 = 0; y0 < h; y0 += bandRows) {
    const int y1 = std::min(h, y0 + bandRows);
    const int count = y1 - y0;
    // Rows up to the reach below the band: read, then grained and
    // colour-staged into the windows.
    const int needed = std::min(h, y1 + reach);
    const int fresh = needed - readEnd;
    if (fresh > 0) {
      if (Status status = source.read(read.data(), fresh); !status) return status;
      if (keepPrepared) prepared.extend(fresh);
      for (LookState& state : states)
        if (state.staged) state.staged->extend(fresh);
    }

    crew.run([&](int p) {
      const auto [first, n] = partOf(readEnd, fresh, p);
      if (n <= 0) return;
      std::uint8_t* rows = read.data() + stride * static_cast<std::size_t>(first - readEnd);
      grainRows(rows, w, h, first, n);
      if (keepPrepared) std::memcpy(prepared.row(first), rows, stride * static_cast<std::size_t>(n));
      for (LookState& state : states) {
        if (!state.staged) continue;
        if (state.input.colourCube != nullptr && state.input.colourCube->valid()) {
          state.input.colourCube->applyRows(rows, state.staged->row(first), w, n);
          continue;
        }
        // No table of its own (a missing one, or a tone that is not
        // folded in): the stages as the whole render runs them.
        Image in(w, n), staged(w, n);
        std::memcpy(in.data(), rows, in.byteCount());
        lookstages::colourStages(state.input, state.index, in, staged);
        std::memcpy(state.staged->row(first), staged.data(), staged.byteCount());
      }
    });
    crew.run([&](int p) {
      const auto [first, n] = partOf(y0, count, p);
      for (std::size_t k = 0; k < states.size(); ++k) {
        Image& band = finished[static_cast<std::size_t>(p) * states.size() + k];
        band = Image();
        if (n <= 0) continue;
        const LookState& state = states[k];
        if (!state.staged) {
          band = lookstages::stampOnly(state.input, rowsOf(prepared, w, first, n), h, first);
          continue;
        }
        Image blurred(w, n);
        blurBands.run(state.staged->data(), state.staged->first(), state.staged->count(), blurred.data(), first, n,
                      [&vignette](std::uint8_t* row, int y) { vignette.apply(row, y); });
        Image base;
        if (state.share < 1) base = rowsOf(prepared, w, first, n);
        band = lookstages::finish(state.input, state.index, std::move(blurred), state.share < 1 ? &base : nullptr, h,
                                  first);
      }
    });
    readEnd = needed;

    for (std::size_t k = 0; k < states.size(); ++k)
      for (int p = 0; p < parts; ++p) {
        const Image& band = finished[static_cast<std::size_t>(p) * states.size() + k];
        if (band.empty()) continue;
        if (Status written = states[k].look->sink->write(band.data(), band.height()); !written) return written;
      }
    // The next band reads from the reach above it on.
    const int keep = y1 - reach;
    prepared.dropBefore(keep);
    for (LookState& state : states)
      if (state.staged) state.staged->dropBefore(keep);
  }
  return success();
}

Status renderLooksInBands(RowSource& source, std::span<const BandedLook> looks, int bandRows) {
  if (source.width() <= 0 || source.height() <= 0) return Error{"the picture has no pixels"};
  BandedRender render(looks, source.width(), source.height(), bandRows);
  return render.run(source);
}

}  // namespace vortana
