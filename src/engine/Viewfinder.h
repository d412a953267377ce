// The look live on a camera's frames: each frame taken as the prepared
// picture of a shot and run through the chain at screen size, as fast as
// frames come (1280 × 720 in a few milliseconds on two cores).
//
// What is made once rather than per frame, and why:
// - the look's colour cube (tone folded in), once per look: 3 to 5 ms each;
// - the dust texture, drawn once per look by the caller and kept: a new
//   draw per frame would make the dust flicker between textures;
// - the stamp image and the textures, shrunk and stretched to the output's
//   exact size once per frame size, so that a frame composites them pixel
//   for pixel instead of resampling them 30 times a second;
// - the grain: a shot's grain is far finer than the screen shows it, so the
//   frame gets its average tone (grainMeanTone), one table lookup a byte,
//   rather than the speckle of a layer laid at the frame's coarse size.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "engine/EditSetup.h"
#include "engine/LivePreview.h"
#include "engine/LookRecipes.h"
#include "platform/image/Image.h"

namespace vortana {

// What the viewfinder shows, chosen by the person.
struct ViewfinderSettings {
  int look = 0;  // a built-in look, or past them a look of one's own
  // A look of one's own: its table, run through the chain of
  // kUserLookRecipe; null for the built-in looks.
  std::shared_ptr<const ColorCube> ownTable;
  double intensity = 1.0;        // 0 … 1, as LookInput's
  std::uint32_t dustRandom = 0;  // the look's dust row, kept while the look is shown
  bool dateStampOff = false;
  std::string dateText;   // the stamp's text
  bool grainTone = true;  // the grain's average tone over the frame
  // The largest picture shown; a larger frame is shrunk to fit first.
  int maxWidth = 1280;
  int maxHeight = 1280;
};

// Renders frames one after the other; not for use from two threads at once.
class ViewfinderRenderer {
 public:
  explicit ViewfinderRenderer(std::shared_ptr<const LookResources> resources);
  ~ViewfinderRenderer();
  ViewfinderRenderer(const ViewfinderRenderer&) = delete;
  ViewfinderRenderer& operator=(const ViewfinderRenderer&) = delete;

  // The look over `frame` (opaque RGBA, upright), at the frame's size or
  // shrunk within the settings' bounds. An empty frame gives an empty picture.
  Image render(Image frame, const ViewfinderSettings& settings);

 private:
  struct Layers;
  const Layers& layersFor(int frameWidth, int frameHeight, const ViewfinderSettings& settings);
  const ColorCube* cubeFor(int look);

  std::shared_ptr<const LookResources> resources_;
  std::unique_ptr<Layers> layers_;
  std::array<std::optional<ColorCube>, kLookCount> cubes_;
  std::array<bool, kLookCount> cubeTried_{};
  std::array<std::uint8_t, 256> grainTone_;
};

// Runs a renderer on a thread of its own over the frames it is given, the
// latest frame winning: a frame that arrives while one renders replaces the
// one waiting (which is dropped), so the picture never lags behind the
// camera by more than one frame and nothing queues up.
class ViewfinderPipeline {
 public:
  // Turns a posted frame into opaque RGBA pixels; called on the pipeline's
  // thread, so that format conversion stays off the caller's.
  using Load = std::function<Image()>;
  struct Output {
    std::uint64_t number = 0;  // the frame's, as posted
    Image image;
    ViewfinderSettings settings;  // what it was rendered with
    double milliseconds = 0;      // loading and rendering it
  };
  // Called on the pipeline's thread for every rendered frame.
  using Deliver = std::function<void(Output)>;
  struct Counts {
    std::uint64_t posted = 0, rendered = 0, dropped = 0;
  };

  // `resources` is called once, on the pipeline's thread, before the first frame.
  ViewfinderPipeline(std::function<std::shared_ptr<const LookResources>()> resources, Deliver deliver);
  ~ViewfinderPipeline();  // the frame in hand is finished, a waiting one dropped
  ViewfinderPipeline(const ViewfinderPipeline&) = delete;
  ViewfinderPipeline& operator=(const ViewfinderPipeline&) = delete;

  void post(std::uint64_t number, Load load);
  void setSettings(ViewfinderSettings settings);
  ViewfinderSettings settings() const;
  Counts counts() const;

 private:
  void run();

  std::function<std::shared_ptr<const LookResources>()> resources_;
  Deliver deliver_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::pair<std::uint64_t, Load>> waiting_;
  ViewfinderSettings settings_;
  Counts counts_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace vortana
