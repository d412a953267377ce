/*
 * Backs the settings screen's QML. On load it reads the two inverted preferences, and it writes
 * each switch change straight through. Table taps are routed to the link openers, the feedback
 * mail or the store sheet. The store sheet opens at once and is filled when a lookup run on the
 * worker returns; a presentation counter lets a late result for a closed or replaced sheet be
 * dropped. When a service pointer is null, the actions that need it do nothing.
 */
#include "ui/settings/SettingsViewController.h"

#include <QUrl>

#include "ui/settings/FeedbackMail.h"

namespace vortana {

SettingsViewController::SettingsViewController(SettingsServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {}

void SettingsViewController::viewDidLoad() {
  UserDefaults* defaults = services_.defaults;
  // Missing defaults or a stored NO both mean the switch is on; only a stored YES turns it off.
  switchCap_ = defaults == nullptr || !defaults->boolForKey("saveCapture");
  switchDate_ = defaults == nullptr || !defaults->boolForKey("dateStamp");
  emit changed();
}

void SettingsViewController::store(const char* key, bool switchOn, bool& field) {
  // The field changes even without defaults, so the switch still follows the tap for this session;
  // setBool's result is discarded.
  field = switchOn;
  // The inverse of the switch, written (and the file synchronised) at once.
  if (services_.defaults != nullptr) (void)services_.defaults->setBool(key, !switchOn);
  emit changed();
}

void SettingsViewController::changeCaptured(bool on) { store("saveCapture", on, switchCap_); }

void SettingsViewController::dateStamp(bool on) { store("dateStamp", on, switchDate_); }

QStringList SettingsViewController::otherApps() const {
  QStringList names;
  // Names only, in deployment order; the row numbers of section 2 index this same list.
  for (const OtherApplication& app : services_.deployment.otherApplications) names << text(app.nameKey);
  return names;
}

QString SettingsViewController::instagramAppUrl() const {
  return QStringLiteral("instagram://user?username=") + QString::fromStdString(services_.deployment.instagramAccount);
}

QString SettingsViewController::ratingUrl() const {
  const Deployment& d = services_.deployment;
  return QStringLiteral("itms-apps://%1/app/id%2?mt=8")
      .arg(QString::fromStdString(d.storeHost), QString::fromStdString(d.appStoreIdentifier));
}

void SettingsViewController::didSelectRow(int section, int row) {
  DesktopServices* desktop = services_.desktop;
  const Deployment& d = services_.deployment;
  // Section 1 rows: 0 the Instagram account, 1 rating, 2 feedback.
  if (section == 1 && row == 0) {
    if (desktop == nullptr) return;
    // The installed app comes first, then the web address if one is configured; with neither,
    // nothing opens.
    if (desktop->canOpenScheme(QStringLiteral("instagram"))) {
      desktop->openUrl(instagramAppUrl());
    } else if (!d.instagramWeb.empty()) {
      desktop->openUrl(QString::fromStdString(d.instagramWeb));
    }
  } else if (section == 1 && row == 1) {
    if (desktop == nullptr || d.appStoreIdentifier.empty()) return;
    openStoreUrl(*desktop, ratingUrl());
  } else if (section == 1 && row == 2) {
    feedback();
  } else if (section == 2 && row >= 0 && row < static_cast<int>(d.otherApplications.size())) {
    const OtherApplication& app = d.otherApplications[static_cast<std::size_t>(row)];
    if (!app.identifier.empty()) moreAppsOpen(QString::fromStdString(app.identifier), text(app.nameKey));
  }
  // Section 0 (the switch rows) and rows outside the table: only deselected.
}

void SettingsViewController::moreAppsOpen(const QString& identifier, const QString& name) {
  // No sheet without a store to ask, or a way to ask off the main thread.
  const Deployment& d = services_.deployment;
  if (services_.worker == nullptr || d.storeHost.empty() || d.lookupHost.empty()) return;
  // The activity indicator goes on before the request; productLoaded or closing the sheet turns it
  // off.
  setNetworkActivity(true);
  storeSheet_.present(name, QStringLiteral("https://%1/app/id%2").arg(QString::fromStdString(d.storeHost), identifier));
  // Numbered after presenting, so each sheet gets a fresh number and a result tagged with an older
  // one is ignored.
  const std::uint64_t sheet = ++sheetsPresented_;
  // The product, as the store's lookup service describes it.
  const std::string lookup = lookupServiceBase(d.lookupHost) + "/" + services_.storeCountry +
                             "/lookup?id=" + QString::fromLatin1(QUrl::toPercentEncoding(identifier)).toStdString();
  // The shared outcome is written on the worker thread and read by the completion; request is
  // captured by value, so the worker never reads services_.
  auto outcome = std::make_shared<HttpOutcome>();
  services_.worker->run([outcome, request = services_.request, lookup] { *outcome = request(lookup, 60); },
                        lifetime_.guard([this, sheet, outcome] { productLoaded(sheet, *outcome); }));
}

void SettingsViewController::productLoaded(std::uint64_t sheet, const HttpOutcome& outcome) {
  // A sheet closed (or replaced) before its product came has nothing to show.
  if (sheet != sheetsPresented_ || !storeSheet_.visible()) return;
  setNetworkActivity(false);
  std::string failure;
  // A failure gives its description, and a response that does not parse gives the parse message;
  // with neither, failure stays empty and the sheet only stops loading, with no alert.
  if (const auto error = failureOf(outcome)) {
    failure = error->description;
  } else if (outcome.response) {
    auto product = readStoreProduct(outcome.response->body);
    if (product) {
      // Returns before finishLoading because show already clears the loading state.
      storeSheet_.show(*product);
      return;
    }
    failure = product.error().message;
  }
  storeSheet_.finishLoading();
  if (!failure.empty())
    alert_.present(QString::fromStdString(failure), QString(), {{text("OK"), AlertModel::Style::Cancel, {}}});
}

void SettingsViewController::productViewControllerDidFinish() {
  setNetworkActivity(false);
  storeSheet_.dismiss();
}

void SettingsViewController::openProductPage() {
  if (services_.desktop != nullptr && storeSheet_.visible()) services_.desktop->openUrl(storeSheet_.productUrl());
}

void SettingsViewController::setNetworkActivity(bool on) {
  networkActivity_ = on;
  emit changed();
}

void SettingsViewController::feedback() {
  const std::string greeting = services_.strings.text("HelloDev");
  DesktopServices* desktop = services_.desktop;
  // Without a desktop or a mail composer the row does nothing.
  if (desktop == nullptr || !desktop->canSendMail()) return;
  const FeedbackMail mail = feedbackMail(greeting, machineName(deviceIdentifier(services_.device)),
                                         services_.device.systemVersion, services_.displayName, services_.shortVersion,
                                         services_.deployment.feedbackAddress);
  // The composer gets the separate fields together with the ready-made mailto address.
  desktop->composeMail(QString::fromStdString(mail.recipient), QString::fromStdString(mail.subject),
                       QString::fromStdString(mail.body), mailtoUrl(mail));
}

void SettingsViewController::mailComposeControllerDidFinish(MailComposeResult result) {
  // Only a mail that went out is thanked for.
  if (result == MailComposeResult::Sent)
    alert_.present(text("Thanks"), QString(), {{text("OK"), AlertModel::Style::Cancel, {}}});
}

}  // namespace vortana
