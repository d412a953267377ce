// The application's life as the phone's toolkit reports it, made from the
// desktop's: the window minimised or hidden (or the session suspending the
// application) is the background; coming back from it first posts the
// will-enter-foreground notification, while the state still reads
// background, then the state becomes active or inactive.
#pragma once

#include <QObject>

#include "platform/foundation/ApplicationState.h"
#include "platform/foundation/NotificationCenter.h"

class QWindow;

namespace vortana {

class ApplicationLifecycle : public QObject {
  Q_OBJECT

 public:
  explicit ApplicationLifecycle(NotificationCenter& centre, QObject* parent = nullptr);
  // Follows the application window's visibility too.
  void watch(QWindow& window);
  ApplicationState state() const { return state_; }

  // The moves themselves (also what the watched signals call).
  void enterBackground();
  void becomeVisible(bool focused);

 private:
  NotificationCenter& centre_;
  ApplicationState state_ = ApplicationState::Active;
};

}  // namespace vortana
