// The Animator and WorkRunner on the Qt event loop of the main thread.
#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "platform/foundation/Animator.h"
#include "platform/foundation/WorkRunner.h"

namespace vortana {

class QtAnimator : public Animator {
 public:
  QtAnimator();
  double now() const override;
  // Safe from any thread: the work always runs on the main thread.
  void after(double delay, Work work) override;

 private:
  QObject mainThreadContext_;
  QElapsedTimer clock_;
};

// Runs work on Qt's global thread pool; `done` comes back through the
// animator's main queue.
class QtWorkRunner : public WorkRunner {
 public:
  explicit QtWorkRunner(Animator& mainQueue) : mainQueue_(mainQueue) {}
  void run(std::function<void()> work, std::function<void()> done) override;

 private:
  Animator& mainQueue_;
};

}  // namespace vortana
