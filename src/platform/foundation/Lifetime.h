// The life of an object that schedules work for later (delays, worker
// results, library completions): the work is wrapped so that it runs only
// while the object lives, since a screen may be gone before its work lands.
// Not thread-safe to end while wrapped work runs: end it on the thread the
// wrapped work runs on (the main thread, for the screens).
#pragma once

#include <memory>
#include <utility>

namespace vortana {

class Lifetime {
 public:
  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  ~Lifetime() { end(); }

  // Work wrapped before this no longer runs.
  void end() { *alive_ = false; }
  // Ends, and starts a new life for work wrapped from now on.
  void renew() {
    end();
    alive_ = std::make_shared<bool>(true);
  }

  // `work`, callable later with the same arguments, doing nothing once this
  // life has ended.
  template <typename Work>
  auto guard(Work work) const {
    return [alive = std::weak_ptr<bool>(alive_), work = std::move(work)](auto&&... args) {
      if (const auto flag = alive.lock(); flag && *flag) work(std::forward<decltype(args)>(args)...);
    };
  }

 private:
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace vortana
