#include "ui/app/DeviceMenu.h"

namespace vortana {

QStringList DeviceMenu::names() const {
  QStringList list;
  for (const DeviceProfile& p : deviceProfiles()) list << QString::fromStdString(p.name);
  return list;
}

void DeviceMenu::choose(const QString& name) {
  if (auto found = deviceProfileNamed(name.toStdString())) {
    found->landscape = profile_.landscape;
    set(*found);
  }
}

void DeviceMenu::next() {
  const auto& all = deviceProfiles();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i].name == profile_.name) {
      DeviceProfile following = all[(i + 1) % all.size()];
      following.landscape = profile_.landscape;
      set(following);
      return;
    }
  }
}

void DeviceMenu::turn() {
  DeviceProfile turned = profile_;
  turned.landscape = !turned.landscape;
  set(turned);
}

void DeviceMenu::set(DeviceProfile profile) {
  profile_ = std::move(profile);
  if (apply_) apply_(profile_);
  emit changed();
}

}  // namespace vortana
