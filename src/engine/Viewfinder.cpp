/*
 * Renders camera frames through the look chain at preview size, with a worker thread that keeps
 * only the newest frame. ViewfinderRenderer caches whatever depends only on frame size and
 * settings: the output size, the date stamp and the dust and vignette textures stretched to that
 * size. It also builds each look's colour cube lazily. ViewfinderPipeline guards the waiting
 * frame, the settings and the counts with one mutex. Its worker takes the frame and a copy of the
 * settings under that lock, then renders and delivers without it.
 */
#include "engine/Viewfinder.h"

#include <chrono>
#include <utility>

#include "engine/DateStamp.h"
#include "engine/Grain.h"
#include "platform/graphics/Canvas.h"
#include "platform/image/Downscale.h"

namespace vortana {
namespace {

// The grain's strength, as the edit screen's set-up lays it.
constexpr double kGrainStrength = 0.3;

// `texture` stretched over exactly width × height pixels, as the chain would
// stretch it over a picture of that size.
Image stretchedTo(const Image& texture, int width, int height) {
  // An empty texture or one already at the target size is returned through copy(). Any other is
  // drawn once, stretched over a premultiplied canvas of the target size.
  if (texture.empty() || (texture.width() == width && texture.height() == height)) return texture.copy();
  Canvas canvas(width, height, Canvas::Kind::Premultiplied);
  canvas.drawImage(texture, {0, 0, static_cast<double>(width), static_cast<double>(height)});
  return canvas.takeImage();
}

// Maps bytes 0–2 of each 4-byte pixel through the table and leaves byte 3 alone. Rows are
// independent, so OpenMP can split them across threads.
void applyTone(Image& picture, const std::array<std::uint8_t, 256>& tone) {
  const int height = picture.height();
  const int width = picture.width();
#pragma omp parallel for schedule(static)
  for (int y = 0; y < height; ++y) {
    std::uint8_t* px = picture.row(y);
    for (int x = 0; x < width; ++x, px += 4) {
      px[0] = tone[px[0]];
      px[1] = tone[px[1]];
      px[2] = tone[px[2]];
    }
  }
}

}  // namespace

// What a frame size needs besides the frame: the output's size, the stamp
// and the textures at exactly that size.
struct ViewfinderRenderer::Layers {
  // These are the incoming frame's size, and `size` is the output size previewSize derived from it
  // and the settings' limits.
  int frameWidth = 0, frameHeight = 0;
  PixelSize size;
  std::string dateText;
  bool stamped = false;
  PreviewSource preview;
};

ViewfinderRenderer::ViewfinderRenderer(std::shared_ptr<const LookResources> resources)
    : resources_(std::move(resources)), grainTone_(grainMeanTone(kGrainStrength)) {}

ViewfinderRenderer::~ViewfinderRenderer() = default;

const ViewfinderRenderer::Layers& ViewfinderRenderer::layersFor(int frameWidth, int frameHeight,
                                                                const ViewfinderSettings& settings) {
  const PixelSize size = previewSize(frameWidth, frameHeight, settings.maxWidth, settings.maxHeight);
  const bool stamped = !settings.dateStampOff;
  // The cache is rebuilt only when the frame size, output size, stamp on/off or, with the stamp
  // on, the date text changes. A text change while the stamp is off keeps it.
  if (layers_ && layers_->frameWidth == frameWidth && layers_->frameHeight == frameHeight && layers_->size == size &&
      layers_->stamped == stamped && (!stamped || layers_->dateText == settings.dateText))
    return *layers_;
  auto layers = std::make_unique<Layers>();
  layers->frameWidth = frameWidth;
  layers->frameHeight = frameHeight;
  layers->size = size;
  layers->dateText = settings.dateText;
  layers->stamped = stamped;
  // The stamp of a shot the frame's size, shrunk with the frame.
  const Image stamp = stamped ? imageWithView({static_cast<double>(frameWidth), static_cast<double>(frameHeight)},
                                              settings.dateText, 2.0)
                              : Image();
  layers->preview = makePreviewLayers(frameWidth, size, stamp, resources_.get());
  if (resources_) {
    // Each dust texture is the preview's own when makePreviewLayers gave one, else the shared
    // resource at the same index. It is stretched here once per size instead of per frame.
    for (std::size_t i = 0; i < layers->preview.dustTextures.size(); ++i) {
      const Image& from = layers->preview.dustTextures[i].empty() ? resources_->dustTextures[i]
                                                                  : layers->preview.dustTextures[i];
      layers->preview.dustTextures[i] = stretchedTo(from, size.width, size.height);
    }
    const Image& vi = layers->preview.viTexture.empty() ? resources_->viTexture : layers->preview.viTexture;
    layers->preview.viTexture = stretchedTo(vi, size.width, size.height);
  }
  // The old layers are replaced only after the new ones are complete, so the returned reference
  // stays valid until the next rebuild.
  layers_ = std::move(layers);
  return *layers_;
}

const ColorCube* ViewfinderRenderer::cubeFor(int look) {
  if (look < 0 || look >= kLookCount || !resources_) return nullptr;
  const auto k = static_cast<std::size_t>(look);
  // cubeTried_ also records a look whose cube could not be built, so that look is not retried on
  // every frame.
  if (!cubeTried_[k]) {
    cubeTried_[k] = true;
    cubes_[k] = colourCubeForLook(resources_->filterArray, look);
  }
  return cubes_[k] ? &*cubes_[k] : nullptr;
}

Image ViewfinderRenderer::render(Image frame, const ViewfinderSettings& settings) {
  if (frame.empty()) return {};
  const Layers& layers = layersFor(frame.width(), frame.height(), settings);
  // Shrinks the frame to the cached output size when it differs from the frame's own size.
  if (layers.size.width != frame.width() || layers.size.height != frame.height())
    frame = downscaleArea(frame, layers.size.width, layers.size.height);
  // Only the tags change here and the pixels are not turned; the chain is then told the frame is
  // upright at its own scale.
  frame.setScale(1.0);
  frame.setOrientation(Orientation::Up);
  if (settings.grainTone) applyTone(frame, grainTone_);

  LookInput input;
  input.editOriImageFix = &frame;
  input.filterArray = resources_ ? &resources_->filterArray : nullptr;
  input.cuFilter = settings.look;
  input.dustRandom = settings.dustRandom;
  input.dustTextures = resources_ ? &resources_->dustTextures : nullptr;
  input.viTexture = resources_ ? &resources_->viTexture : nullptr;
  input.dateStampOff = settings.dateStampOff;
  input.intensity = settings.intensity;
  input.colourCube = cubeFor(settings.look);
  // A table of the user's own overrides both the look's recipe and its cube.
  if (settings.ownTable) {
    input.cuFilter = kUserLookRecipe;
    input.colourCube = settings.ownTable.get();
  }
  input = previewInput(input, layers.preview);
  // The chain works in the frame's own memory.
  return renderLook(input, std::move(frame));
}

// ---------------------------------------------------------------- pipeline

ViewfinderPipeline::ViewfinderPipeline(std::function<std::shared_ptr<const LookResources>()> resources, Deliver deliver)
    : resources_(std::move(resources)), deliver_(std::move(deliver)), thread_([this] { run(); }) {}

ViewfinderPipeline::~ViewfinderPipeline() {
  {
    const std::lock_guard lock(mutex_);
    // The flag is set under the lock before notifying, so the worker's wait predicate cannot miss
    // it. join() waits for any render in progress to be delivered.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void ViewfinderPipeline::post(std::uint64_t number, Load load) {
  {
    const std::lock_guard lock(mutex_);
    ++counts_.posted;
    // At most one frame waits; an unstarted one is overwritten.
    if (waiting_) ++counts_.dropped;  // never begun: the newer frame takes its place
    waiting_.emplace(number, std::move(load));
  }
  wake_.notify_one();
}

void ViewfinderPipeline::setSettings(ViewfinderSettings settings) {
  const std::lock_guard lock(mutex_);
  settings_ = std::move(settings);
}

ViewfinderSettings ViewfinderPipeline::settings() const {
  const std::lock_guard lock(mutex_);
  return settings_;
}

ViewfinderPipeline::Counts ViewfinderPipeline::counts() const {
  const std::lock_guard lock(mutex_);
  return counts_;
}

void ViewfinderPipeline::run() {
  // The renderer lives only on the worker thread. It is created at the first frame, so the
  // resources factory is called there, once.
  std::optional<ViewfinderRenderer> renderer;
  for (;;) {
    std::pair<std::uint64_t, Load> frame;
    ViewfinderSettings settings;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || waiting_.has_value(); });
      if (stopping_) {
        if (waiting_) ++counts_.dropped;
        waiting_.reset();
        return;
      }
      frame = std::move(*waiting_);
      waiting_.reset();
      // The settings are copied under the lock, so setSettings during a render takes effect from
      // the next frame.
      settings = settings_;
    }
    if (!renderer) renderer.emplace(resources_ ? resources_() : nullptr);
    const auto start = std::chrono::steady_clock::now();
    Output output;
    output.number = frame.first;
    // A null load gives an empty image, which render returns as empty.
    output.image = renderer->render(frame.second ? frame.second() : Image(), settings);
    output.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    output.settings = std::move(settings);
    {
      const std::lock_guard lock(mutex_);
      ++counts_.rendered;
    }
    // Called on the worker thread without the lock; the next frame waits until it returns.
    if (deliver_) deliver_(std::move(output));
  }
}

}  // namespace vortana
