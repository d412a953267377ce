/*
 * Every change goes through set, which stores the profile, hands it to apply_ when there is one,
 * and emits changed. A fixed device profile is switched by name, by order or by turning. A
 * resizable one only takes resize.
 */
#include "ui/app/DeviceMenu.h"

namespace vortana {

QStringList DeviceMenu::names() const {
  QStringList list;
  for (const DeviceProfile& p : deviceProfiles()) list << QString::fromStdString(p.name);
  return list;
}

void DeviceMenu::choose(const QString& name) {
  if (profile_.resizable) return;
  // An unknown name does nothing; the current orientation carries over to the chosen profile.
  if (auto found = deviceProfileNamed(name.toStdString())) {
    found->landscape = profile_.landscape;
    set(*found);
  }
}

void DeviceMenu::next() {
  if (profile_.resizable) return;
  const auto& all = deviceProfiles();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == profile_.name) {
      // Wraps around: with 3 profiles, i = 2 gives (2 + 1) % 3 = 0, the first. A current name not
      // in the list changes nothing.
      DeviceProfile following = all[(i + 1) % all.size()];
      following.landscape = profile_.landscape;
      set(following);
      return;
    }
  }
}

void DeviceMenu::turn() {
  if (profile_.resizable) return;
  DeviceProfile turned = profile_;
  turned.landscape = !turned.landscape;
  set(turned);
}

void DeviceMenu::resize(double width, double height) {
  if (!profile_.resizable || width < 1 || height < 1) return;
  // Sizes below one point and an unchanged size are ignored, so apply_ and changed run only for a
  // real change.
  if (width == profile_.width && height == profile_.height) return;
  DeviceProfile resized = profile_;
  resized.width = width;
  resized.height = height;
  set(resized);
}

void DeviceMenu::set(DeviceProfile profile) {
  profile_ = std::move(profile);
  if (apply_) apply_(profile_);
  emit changed();
}

}  // namespace vortana
