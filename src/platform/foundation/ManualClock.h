// An Animator whose time moves only when told: for tests of the screens'
// delays and animation sequences.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/foundation/Animator.h"

namespace vortana {

class ManualClock : public Animator {
 public:
  double now() const override;
  // Safe from any thread (library completions arrive on their own queue).
  void after(double delay, Work work) override;

  // Moves time forward by `seconds`, running everything that falls due, in
  // order of time (and of scheduling, for equal times).
  void advance(double seconds);
  // Runs what is due now (work scheduled with no delay).
  void runDue() { advance(0); }
  std::size_t pending() const;

 private:
  mutable std::mutex mutex_;
  double now_ = 0;
  std::uint64_t sequence_ = 0;
  std::map<std::pair<double, std::uint64_t>, Work> queue_;
};

}  // namespace vortana
