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

#include <functional>

#include "platform/foundation/Lifetime.h"
#include "platform/foundation/LocalizedStrings.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/WorkRunner.h"
#include "platform/network/HttpRequest.h"
#include "ui/platform/AlertModel.h"
#include "ui/platform/DesktopServices.h"
#include "ui/platform/DeviceProfile.h"
#include "settings/Deployment.h"
#include "ui/settings/StoreSheet.h"

namespace vortana {

struct SettingsServices {
  UserDefaults* defaults = nullptr;
  DesktopServices* desktop = nullptr;
  LocalizedStrings strings;
  Deployment deployment;
  DeviceProfile device;
  std::string displayName = "Vortana";
  std::string shortVersion;
  std::string storeCountry = "us";  // the store the sheets ask (see appStoreCountryFor)
  // The store sheets' product loads: run by the worker (none: no sheets).
  WorkRunner* worker = nullptr;
  std::function<HttpOutcome(const std::string& url, double timeoutSeconds)> request = sendSynchronousRequest;
};

// How the mail composer finished, numbered as the platform numbers them.
enum class MailComposeResult : int { Cancelled = 0, Saved = 1, Sent = 2, Failed = 3 };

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
  Q_PROPERTY(vortana::AlertModel* alert READ alert CONSTANT)
  Q_PROPERTY(vortana::StoreSheet* storeSheet READ storeSheet CONSTANT)
  Q_PROPERTY(bool networkActivity READ networkActivity NOTIFY changed)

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

  // The feedback row: the prepared mail in the desktop's composer, when
  // there is one (else nothing).
  void feedback();
  void mailComposeControllerDidFinish(MailComposeResult result);
  AlertModel* alert() { return &alert_; }

  // The other applications' rows: the store sheet for the application with
  // that store identifier, presented at once while its page loads.
  void moreAppsOpen(const QString& identifier, const QString& name);
  // The sheet closed by the person.
  Q_INVOKABLE void productViewControllerDidFinish();
  // The sheet's button: the product page in the desktop's browser.
  Q_INVOKABLE void openProductPage();
  StoreSheet* storeSheet() { return &storeSheet_; }
  bool networkActivity() const { return networkActivity_; }

  // The addresses the link rows open.
  QString instagramAppUrl() const;
  QString ratingUrl() const;

 signals:
  void changed();
  void dismissed();

 private:
  QString text(const std::string& key) const { return QString::fromStdString(services_.strings.text(key)); }
  void store(const char* key, bool switchOn, bool& field);
  void productLoaded(std::uint64_t sheet, const HttpOutcome& outcome);
  void setNetworkActivity(bool on);

  SettingsServices services_;
  bool switchCap_ = true;
  bool switchDate_ = true;
  AlertModel alert_;
  StoreSheet storeSheet_;
  std::uint64_t sheetsPresented_ = 0;  // tells a current load from a closed sheet's
  bool networkActivity_ = false;
  Lifetime lifetime_;
};

}  // namespace vortana
