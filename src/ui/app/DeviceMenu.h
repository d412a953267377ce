// The window's device: a desktop window whose size the screens follow
// (resize), or, with --device, one device screen, switched from the window's
// menu (right click) or with Ctrl+D (next device) and Ctrl+T (turn). The
// screens lay themselves out again for the new size.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

#include "ui/platform/DeviceProfile.h"

namespace vortana {

class DeviceMenu : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString current READ current NOTIFY changed)
  Q_PROPERTY(QStringList names READ names CONSTANT)
  Q_PROPERTY(double width READ width NOTIFY changed)
  Q_PROPERTY(double height READ height NOTIFY changed)
  Q_PROPERTY(double topBarHeight READ topBarHeight NOTIFY changed)
  Q_PROPERTY(double bottomSafeArea READ bottomSafeArea NOTIFY changed)
  Q_PROPERTY(bool landscape READ landscape NOTIFY changed)
  Q_PROPERTY(bool resizable READ resizable CONSTANT)

 public:
  DeviceMenu(DeviceProfile profile, std::function<void(const DeviceProfile&)> apply, QObject* parent = nullptr)
      : QObject(parent), profile_(std::move(profile)), apply_(std::move(apply)) {}

  QString current() const { return QString::fromStdString(profile_.name); }
  QStringList names() const;
  double width() const { return profile_.screenWidth(); }
  double height() const { return profile_.screenHeight(); }
  double topBarHeight() const { return profile_.topBarHeight(); }
  double bottomSafeArea() const { return profile_.bottomSafeArea(); }
  bool landscape() const { return profile_.landscape; }
  bool resizable() const { return profile_.resizable; }
  const DeviceProfile& profile() const { return profile_; }

  Q_INVOKABLE void choose(const QString& name);
  Q_INVOKABLE void next();
  Q_INVOKABLE void turn();
  // The desktop window's new size in points (nothing for a device screen).
  Q_INVOKABLE void resize(double width, double height);

 signals:
  void changed();

 private:
  void set(DeviceProfile profile);
  DeviceProfile profile_;
  std::function<void(const DeviceProfile&)> apply_;
};

}  // namespace vortana
