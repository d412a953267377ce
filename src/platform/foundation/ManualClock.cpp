#include "platform/foundation/ManualClock.h"

#include <algorithm>

namespace vortana {

double ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::size_t ManualClock::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

void ManualClock::after(double delay, Work work) {
  std::lock_guard lock(mutex_);
  queue_.emplace(std::make_pair(now_ + std::max(0.0, delay), sequence_++), std::move(work));
}

void ManualClock::advance(double seconds) {
  std::unique_lock lock(mutex_);
  // A little slack, so that 0.4 + 0.2 + 0.4 seconds reach a step due at 1.0.
  const double end = now_ + seconds + 1e-9;
  while (!queue_.empty() && queue_.begin()->first.first <= end) {
    auto node = queue_.extract(queue_.begin());
    now_ = std::max(now_, node.key().first);
    lock.unlock();  // the work may schedule more
    if (node.mapped()) node.mapped()();
    lock.lock();
  }
  now_ = std::max(now_, end - 1e-9);
}

}  // namespace vortana
