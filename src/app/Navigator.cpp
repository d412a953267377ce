#include "app/Navigator.h"

#include <QTimer>

namespace vortana {

FilterEditViewController& Navigator::openEdit(const std::function<void(FilterEditViewController&)>& handOff) {
  closing_ = std::move(edit_);
  edit_ = make_();
  FilterEditViewController* screen = edit_.get();
  if (handOff) handOff(*screen);
  connect(screen, &FilterEditViewController::dismissed, this, [this, screen] {
    if (edit_.get() != screen) return;
    emit editClosed();
    // The view pops first; the controller goes on the next turn of the loop.
    QTimer::singleShot(0, this, [this, screen] {
      if (edit_.get() == screen) closing_ = std::move(edit_);
    });
  });
  screen->viewDidLoad();
  emit editOpened();
  return *screen;
}

void Navigator::openSettings() {
  if (settings_ || !makeSettings_) return;
  settings_ = makeSettings_();
  SettingsViewController* screen = settings_.get();
  connect(screen, &SettingsViewController::dismissed, this, [this, screen] {
    if (settings_.get() != screen) return;
    closingSettings_ = std::move(settings_);  // kept until the next one: the view may still read it
    emit settingsChanged();
  });
  screen->viewDidLoad();
  emit settingsChanged();
}

}  // namespace vortana
