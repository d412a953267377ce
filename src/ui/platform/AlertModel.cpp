/*
 * Keeps one alert's contents and emits changed on every show or close, so the view rereads all its
 * bound properties. A press is ignored while hidden or out of range.
 */
#include "ui/platform/AlertModel.h"

namespace vortana {

void AlertModel::present(QString title, QString message, std::vector<Action> actions) {
  title_ = std::move(title);
  message_ = std::move(message);
  actions_ = std::move(actions);
  visible_ = true;
  emit changed();
}

void AlertModel::press(int index) {
  if (!visible_ || index < 0 || index >= static_cast<int>(actions_.size())) return;
  // The handler is copied before it runs, so it stays alive even if it presents a new alert that
  // replaces actions_.
  const auto handler = actions_[static_cast<std::size_t>(index)].handler;
  visible_ = false;
  emit changed();
  if (handler) handler();
}

QStringList AlertModel::actions() const {
  QStringList titles;
  for (const Action& action : actions_) titles << action.title;
  return titles;
}

int AlertModel::cancelIndex() const {
  for (std::size_t i = 0; i < actions_.size(); ++i)
    if (actions_[i].style == Style::Cancel) return static_cast<int>(i);
  return -1;
}

}  // namespace vortana
