/*
 * Both public calls go through run. run makes the given timing current only while the changes
 * execute, then restores the enclosing timing. It also schedules the completion, which always
 * reports finished, once delay plus duration has elapsed.
 */
#include "platform/foundation/Animator.h"

#include <utility>

namespace vortana {

void Animator::animate(double duration, double delay, const Work& changes, Completion completion) {
  run({duration, delay, false}, changes, std::move(completion));
}

void Animator::transition(double duration, const Work& changes, Completion completion) {
  run({duration, 0, true}, changes, std::move(completion));
}

void Animator::run(AnimationTiming timing, const Work& changes, Completion completion) {
  const AnimationTiming outer = timing_;  // animations started from inside changes nest
  timing_ = timing;
  if (changes) changes();
  timing_ = outer;
  after(timing.delay + timing.duration, [completion = std::move(completion)] {
    if (completion) completion(true);
  });
}

}  // namespace vortana
