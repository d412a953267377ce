#include "platform/foundation/NotificationCenter.h"

#include <vector>

namespace vortana {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter center;
  return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name, Observer observer) {
  const std::lock_guard lock(mutex_);
  const Token token = next_++;
  observers_.emplace(token, Registration{name, std::move(observer)});
  return token;
}

void NotificationCenter::removeObserver(Token token) {
  const std::lock_guard lock(mutex_);
  observers_.erase(token);
}

void NotificationCenter::post(const std::string& name, std::any object) {
  // Observers run outside the lock: they may post, or add and remove
  // observers, themselves. One removed by an earlier observer of this post
  // is skipped.
  std::vector<Token> tokens;
  {
    const std::lock_guard lock(mutex_);
    for (const auto& [token, registration] : observers_)
      if (registration.name == name) tokens.push_back(token);
  }
  const Notification notification{name, std::move(object)};
  for (const Token token : tokens) {
    Observer observer;
    {
      const std::lock_guard lock(mutex_);
      const auto it = observers_.find(token);
      if (it == observers_.end()) continue;
      observer = it->second.observer;
    }
    observer(notification);
  }
}

}  // namespace vortana
