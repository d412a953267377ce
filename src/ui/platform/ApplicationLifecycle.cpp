/*
 * Turns Qt's application-state and window-visibility signals into Background, Inactive or Active.
 * Either source can report the same move, so repeated visible events simply rewrite the state.
 */
#include "ui/platform/ApplicationLifecycle.h"

#include <QGuiApplication>
#include <QWindow>

namespace vortana {

ApplicationLifecycle::ApplicationLifecycle(NotificationCenter& centre, QObject* parent)
    : QObject(parent), centre_(centre) {
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state == Qt::ApplicationHidden || state == Qt::ApplicationSuspended) enterBackground();
    else becomeVisible(state == Qt::ApplicationActive);
  });
}

void ApplicationLifecycle::watch(QWindow& window) {
  connect(&window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
    if (visibility == QWindow::Minimized || visibility == QWindow::Hidden) enterBackground();
    else becomeVisible(qGuiApp->applicationState() == Qt::ApplicationActive);
  });
}

void ApplicationLifecycle::enterBackground() { state_ = ApplicationState::Background; }

void ApplicationLifecycle::becomeVisible(bool focused) {
  // The notification is posted only when leaving Background, and before state_ changes. Minimized
  // then Active posts once, while Inactive then Active posts nothing.
  if (state_ == ApplicationState::Background) centre_.post(kApplicationWillEnterForegroundNotification);
  state_ = focused ? ApplicationState::Active : ApplicationState::Inactive;
}

}  // namespace vortana
