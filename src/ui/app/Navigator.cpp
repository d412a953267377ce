#include "ui/app/Navigator.h"

#include <QTimer>

#include "platform/foundation/MemoryPolicy.h"

namespace vortana {

FilterEditViewController& Navigator::openEdit(const std::function<void(FilterEditViewController&)>& handOff) {
  // A screen still showing is replaced; one that is closing stays until its
  // view has let go of it.
  if (edit_) closing_ = std::move(edit_);
  edit_ = make_();
  FilterEditViewController* screen = edit_.get();
  if (handOff) handOff(*screen);
  connect(screen, &FilterEditViewController::dismissed, this, [this, screen] {
    if (edit_.get() != screen) return;
    emit editClosed();
    // The view pops first and lets go of the controller once its transition
    // is over; the controller (its tables and textures) goes a moment later.
    closing_ = std::move(edit_);
    QTimer::singleShot(1000, this, [this, screen] {
      if (closing_.get() != screen) return;
      closing_.reset();
      // The picture's blocks were kept for the next render; with the screen
      // gone, the process need not stay at its peak.
      if (!edit_) giveBackMemory();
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
