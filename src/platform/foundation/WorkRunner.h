// Work that must not hold up the main thread (a full-size render, set-up of
// a 12-megapixel picture): run elsewhere, with its continuation back on the
// main queue.
#pragma once

#include <functional>

#include "platform/foundation/Animator.h"

namespace vortana {

class WorkRunner {
 public:
  virtual ~WorkRunner() = default;
  // Runs `work` away from the main thread, then `done` on the main queue.
  virtual void run(std::function<void()> work, std::function<void()> done) = 0;
};

// Runs the work at once on the calling thread and queues `done` on the
// animator's main queue: for tests, whose clock decides when it lands.
class InlineWorkRunner : public WorkRunner {
 public:
  explicit InlineWorkRunner(Animator& mainQueue) : mainQueue_(mainQueue) {}
  void run(std::function<void()> work, std::function<void()> done) override {
    if (work) work();
    mainQueue_.after(0, std::move(done));
  }

 private:
  Animator& mainQueue_;
};

}  // namespace vortana
