// A notification centre: named notifications posted to whoever observes
// that name, in the order they registered. A notification may carry an
// object (an error, say); observers run on the posting thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace vortana {

struct Notification {
  std::string name;
  std::any object;  // empty when the poster sends none
};

class NotificationCenter {
 public:
  using Observer = std::function<void(const Notification&)>;
  using Token = std::uint64_t;

  // The process's centre.
  static NotificationCenter& defaultCenter();

  Token addObserver(const std::string& name, Observer observer);
  // Posts that start after this returns do not reach the observer.
  void removeObserver(Token token);
  void post(const std::string& name, std::any object = {});

 private:
  struct Registration {
    std::string name;
    Observer observer;
  };
  std::mutex mutex_;
  Token next_ = 1;
  std::map<Token, Registration> observers_;
};

// Removes its observer when it goes: for members of objects that observe.
class ObserverRegistration {
 public:
  ObserverRegistration() = default;
  ObserverRegistration(NotificationCenter& center, const std::string& name, NotificationCenter::Observer observer)
      : center_(&center), token_(center.addObserver(name, std::move(observer))) {}
  ObserverRegistration(const ObserverRegistration&) = delete;
  ObserverRegistration& operator=(const ObserverRegistration&) = delete;
  ObserverRegistration(ObserverRegistration&& other) noexcept { *this = std::move(other); }
  ObserverRegistration& operator=(ObserverRegistration&& other) noexcept {
    reset();
    center_ = other.center_;
    token_ = other.token_;
    other.center_ = nullptr;
    return *this;
  }
  ~ObserverRegistration() { reset(); }
  void reset() {
    if (center_ != nullptr) center_->removeObserver(token_);
    center_ = nullptr;
  }

 private:
  NotificationCenter* center_ = nullptr;
  NotificationCenter::Token token_ = 0;
};

}  // namespace vortana
