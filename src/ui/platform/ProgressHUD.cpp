/*
 * Runs the overlay's show and hide logic. A show records when it started and fades alpha in. A
 * hide either waits out the rest of minShowTime through the animator or hides at once. A
 * generation counter, bumped by every show and hide, lets each delayed callback see that it has
 * gone stale. shown stays true until the fade-out has finished.
 */
#include "ui/platform/ProgressHUD.h"

namespace vortana {

ProgressHUD::ProgressHUD(Animator& animator, QString view, QObject* parent)
    : QObject(parent), animator_(animator), view_(std::move(view)) {}

std::unique_ptr<ProgressHUD> ProgressHUD::overScreen(Animator& animator, QString view) {
  auto hud = std::make_unique<ProgressHUD>(animator, std::move(view));
  hud->setMinSize({120, 120});
  hud->setMinShowTime(1.0);
  return hud;
}

void ProgressHUD::showBusy(QColor contentColor, QString label) {
  setContentColor(contentColor);
  setMinSize({50, 50});
  setLabel(std::move(label));
  setMode(Indeterminate);
  showAnimated(true);
}

void ProgressHUD::showAnimated(bool animated) {
  ++generation_;
  // Only the first show stamps the time, so a show while already visible keeps the minimum counted
  // from the first appearance.
  if (!shown_) shownAt_ = animator_.now();
  shown_ = true;
  alpha_.set(1.0, {animated ? kFade : 0.0, 0, false});
  emit stateChanged();
}

void ProgressHUD::hideAnimated(bool animated) {
  if (!shown_) return;
  // With minShowTime 1.0 and a hide asked for 0.4 s after the show, remaining is 0.6 and the hide
  // runs 0.6 s later.
  const double remaining = minShowTime_ - (animator_.now() - shownAt_);
  if (remaining > 0) {
    const unsigned generation = generation_;
    // Captures the generation: a show in between bumps it, so this deferred hide does nothing.
    animator_.after(remaining, [this, generation, animated] {
      if (generation == generation_) hideNow(animated);
    });
    return;
  }
  hideNow(animated);
}

void ProgressHUD::hideNow(bool animated) {
  if (!shown_) return;
  alpha_.set(0.0, {animated ? kFade : 0.0, 0, false});
  // Bumping invalidates any deferred hide still pending, and a show during the fade bumps it again
  // so that finish leaves shown_ set.
  const unsigned generation = ++generation_;
  const auto finish = [this, generation] {
    if (generation != generation_) return;  // shown again meanwhile
    shown_ = false;
    emit stateChanged();
  };
  if (animated) {
    animator_.after(kFade, finish);
  } else {
    finish();
  }
}

}  // namespace vortana
