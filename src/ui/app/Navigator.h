// Moves between the screens: the main screen first, the edit screen pushed
// over it for a picked picture and popped when it closes. Each visit of
// the edit screen gets a controller of its own.
#pragma once

#include <QObject>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>

#include "ui/edit/FilterEditViewController.h"
#include "ui/settings/SettingsViewController.h"

namespace vortana {

class Navigator : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* editScreen READ editScreen NOTIFY editOpened)
  Q_PROPERTY(QObject* settingsScreen READ settingsScreen NOTIFY settingsChanged)
  Q_PROPERTY(bool settingsFormSheet READ settingsFormSheet NOTIFY settingsChanged)

 public:
  using MakeEditScreen = std::function<std::unique_ptr<FilterEditViewController>()>;
  using MakeSettingsScreen = std::function<std::unique_ptr<SettingsViewController>()>;
  Navigator(MakeEditScreen make, MakeSettingsScreen makeSettings, std::function<bool()> isPad,
            QObject* parent = nullptr)
      : QObject(parent), make_(std::move(make)), makeSettings_(std::move(makeSettings)), isPad_(std::move(isPad)) {}

  QObject* editScreen() const { return edit_.get(); }
  FilterEditViewController* edit() const { return edit_.get(); }

  // A new edit screen, prepared by `handOff` before it loads, then shown.
  FilterEditViewController& openEdit(const std::function<void(FilterEditViewController&)>& handOff);

  // A picture file opened on the edit screen (Open…, a file dropped on the
  // window), through the opener the application sets.
  void setFileOpener(std::function<void(const std::filesystem::path&)> opener) { opener_ = std::move(opener); }
  Q_INVOKABLE void openFile(const QUrl& file) {
    if (opener_ && file.isLocalFile()) opener_(file.toLocalFile().toStdString());
  }

  // The settings screen over the main screen: a form sheet on tablets.
  Q_INVOKABLE void openSettings();
  QObject* settingsScreen() const { return settings_.get(); }
  SettingsViewController* settings() const { return settings_.get(); }
  bool settingsFormSheet() const { return isPad_ && isPad_(); }

 signals:
  void editOpened();
  void editClosed();
  void settingsChanged();

 private:
  MakeEditScreen make_;
  MakeSettingsScreen makeSettings_;
  std::function<bool()> isPad_;
  std::function<void(const std::filesystem::path&)> opener_;
  std::unique_ptr<SettingsViewController> settings_;
  std::unique_ptr<SettingsViewController> closingSettings_;
  std::unique_ptr<FilterEditViewController> edit_;
  std::unique_ptr<FilterEditViewController> closing_;  // kept until the view has let go of it (a second)
};

}  // namespace vortana
