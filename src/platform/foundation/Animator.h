// Delays and view animations on the main queue.
//
// The screens sequence their visual steps with short delays and chained
// animation completions. An animation applies its changes to the model at
// once (as the phone's toolkit does) and records the timing in effect while
// they are made, so that a view can show the change over that time; its
// completion runs when the time is up. One implementation runs on the Qt
// event loop, another on a clock that a test advances.
#pragma once

#include <functional>

namespace vortana {

// How a value was last changed: instantly, or animated after a delay.
struct AnimationTiming {
  double duration = 0;  // seconds
  double delay = 0;
  bool crossDissolve = false;  // a view transition rather than a property animation
};

class Animator {
 public:
  using Work = std::function<void()>;
  using Completion = std::function<void(bool finished)>;

  virtual ~Animator() = default;

  // Seconds on a monotonic clock.
  virtual double now() const = 0;
  // Runs `work` on the main queue after `delay` seconds.
  virtual void after(double delay, Work work) = 0;

  // Applies `changes` now, animated over `duration` after `delay`; the
  // completion follows when the animation ends.
  void animate(double duration, double delay, const Work& changes, Completion completion);
  // A view transition with a cross-dissolve over `duration`.
  void transition(double duration, const Work& changes, Completion completion);

  // The timing of the animation whose changes are being applied, or none.
  const AnimationTiming& currentTiming() const { return timing_; }

 private:
  void run(AnimationTiming timing, const Work& changes, Completion completion);
  AnimationTiming timing_;
};

}  // namespace vortana
