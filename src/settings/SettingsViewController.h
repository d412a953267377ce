// The settings screen: the two preferences (saving camera captures, the
// printed date) and the links (the Instagram account, rating, feedback,
// the maker's other applications).
//
// Both preferences store the inverse of their switch: a switch that is on
// means the feature is on and NO is stored; nothing stored reads NO, so a
// fresh installation saves captures and prints the date.
#pragma once

#include <QObject>
#include <QStringList>

#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/DesktopServices.h"
#include "settings/Deployment.h"

namespace vortana {

struct SettingsServices {
  UserDefaults* defaults = nullptr;
  DesktopServices* desktop = nullptr;
  LocalizedStrings strings;
  Deployment deployment;
};

class SettingsViewController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool switchCap READ switchCap NOTIFY changed)
  Q_PROPERTY(bool switchDate READ switchDate NOTIFY changed)
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(QString labelCaptured READ labelCaptured CONSTANT)
  Q_PROPERTY(QString labelDateStamp READ labelDateStamp CONSTANT)
  Q_PROPERTY(QString labelInstagram READ labelInstagram CONSTANT)
  Q_PROPERTY(QString labelRate READ labelRate CONSTANT)
  Q_PROPERTY(QString labelDev READ labelDev CONSTANT)
  Q_PROPERTY(QStringList otherApps READ otherApps CONSTANT)

 public:
  explicit SettingsViewController(SettingsServices services, QObject* parent = nullptr);

  void viewDidLoad();
  Q_INVOKABLE void changeCaptured(bool on);
  Q_INVOKABLE void dateStamp(bool on);
  Q_INVOKABLE void didSelectRow(int section, int row);
  Q_INVOKABLE void viewBye() { emit dismissed(); }

  bool switchCap() const { return switchCap_; }
  bool switchDate() const { return switchDate_; }
  QString title() const { return text("Settings"); }
  QString labelCaptured() const { return text("SaveCap"); }
  QString labelDateStamp() const { return text("DateStamp"); }
  QString labelInstagram() const { return text("Finsta"); }
  QString labelRate() const { return text("RateApp"); }
  QString labelDev() const { return text("ToVor"); }
  QStringList otherApps() const;

  // The addresses the link rows open.
  QString instagramAppUrl() const;
  QString ratingUrl() const;

 signals:
  void changed();
  void dismissed();
  // The feedback row and the other applications' rows (their sheets).
  void feedbackRequested();
  void storeSheetRequested(const QString& identifier);

 private:
  QString text(const std::string& key) const { return QString::fromStdString(services_.strings.text(key)); }
  void store(const char* key, bool switchOn, bool& field);

  SettingsServices services_;
  bool switchCap_ = true;
  bool switchDate_ = true;
};

}  // namespace vortana
