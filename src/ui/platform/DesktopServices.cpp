/*
 * Implements the desktop services on freedesktop systems. Most actions try a D-Bus route first
 * (FileManager1, the OpenURI or Email portal) and fall back to xdg-open or xdg-mime processes.
 * Store addresses are rewritten to web pages when nothing claims their scheme. Several calls block
 * the calling thread while they wait for a process or a bus reply.
 */
#include "ui/platform/DesktopServices.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QUrlQuery>

namespace vortana {

QString storePageOnTheWeb(const QString& storeUrl) {
  const QUrl url(storeUrl);
  // Only itms-apps addresses are rewritten; any other address comes back unchanged.
  if (url.scheme() != QStringLiteral("itms-apps")) return storeUrl;
  const QUrlQuery query(url);
  QString id = query.queryItemValue(QStringLiteral("id"));
  // The query's id wins; otherwise a path such as "/app/id123" gives "123", because mid(7) drops
  // the seven characters of "/app/id".
  if (id.isEmpty() && url.path().startsWith(QStringLiteral("/app/id"))) id = url.path().mid(7);
  // Without any id, the same host and path go over https, with no review action.
  if (id.isEmpty()) return QStringLiteral("https://") + url.host() + url.path();
  return QStringLiteral("https://%1/app/id%2?action=write-review").arg(url.host(), id);
}

bool openStoreUrl(DesktopServices& desktop, const QString& storeUrl) {
  // This check runs xdg-mime, so it may block for up to three seconds before anything opens.
  const bool handled = desktop.canOpenScheme(QUrl(storeUrl).scheme());
  return desktop.openUrl(handled ? storeUrl : storePageOnTheWeb(storeUrl));
}

bool showInFolder(const QString& file) {
  const QUrl url = QUrl::fromLocalFile(file);
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = QStringLiteral("org.freedesktop.FileManager1");
  if (bus.isConnected() && bus.interface() != nullptr && bus.interface()->isServiceRegistered(service)) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       service, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, here left empty.
    call << QStringList{url.toString()} << QString();
    // Waits at most 3000 ms; an error or a timeout falls through to opening the folder.
    if (bus.call(call, QDBus::Block, 3000).type() == QDBusMessage::ReplyMessage) return true;
  }
  // The fallback opens only the containing folder, so the file is not selected.
  const QUrl folder = QUrl::fromLocalFile(QFileInfo(file).absolutePath());
  return QDesktopServices::openUrl(folder) ||
         QProcess::startDetached(QStringLiteral("xdg-open"), {folder.toLocalFile()});
}

bool XdgDesktopServices::canOpenScheme(const QString& scheme) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme});
  // A timeout or a non-zero exit is treated as no handler.
  if (!query.waitForFinished(3000) || query.exitCode() != 0) return false;
  // xdg-mime prints the handler's desktop entry name, so empty output means none is registered.
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool XdgDesktopServices::openUrl(const QString& url) {
  // Where the windowing platform offers no desktop services (offscreen,
  // some minimal sessions), xdg-open still reaches the person's browser.
  return QDesktopServices::openUrl(QUrl(url)) || QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

bool XdgDesktopServices::openWithChooser(const QString& file, const QString& /*typeIdentifier*/) {
  // The portal's OpenURI with "ask" shows the chooser where a portal runs;
  // elsewhere xdg-open hands the file to its default application.
  const QString uri = QUrl::fromLocalFile(file).toString();
  // execute blocks until gdbus exits, and exit code 0 means the portal took the call. The empty
  // argument is the parent window handle.
  if (QProcess::execute(QStringLiteral("gdbus"),
                        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                         QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("--object-path"),
                         QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
                         QStringLiteral("org.freedesktop.portal.OpenURI.OpenURI"), QString(), uri,
                         QStringLiteral("{'ask': <true>}")}) == 0)
    return true;
  // Without the portal, xdg-open gets the plain path and no chooser is shown.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
}

bool XdgDesktopServices::showFileInFolder(const QString& file) { return showInFolder(file); }

bool XdgDesktopServices::copyPicture(const QImage& picture, const QString& file) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // When there is no clipboard or the picture is null, false is returned and the clipboard is left
  // untouched.
  if (clipboard == nullptr || picture.isNull()) return false;
  auto* data = new QMimeData;
  data->setImageData(picture);
  if (!file.isEmpty()) data->setUrls({QUrl::fromLocalFile(file)});
  clipboard->setMimeData(data);  // the clipboard owns it
  return true;
}

namespace {

bool hasPortal() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  // A failed bus query yields false from value(), so it counts as no portal.
  return bus.isConnected() && bus.interface() != nullptr &&
         bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.portal.Desktop")).value();
}

}  // namespace

// The portal is checked first because it needs only a bus query, whereas the mailto check starts
// xdg-mime.
bool XdgDesktopServices::canSendMail() { return hasPortal() || canOpenScheme(QStringLiteral("mailto")); }

bool XdgDesktopServices::composeMail(const QString& recipient, const QString& subject, const QString& body,
                                     const QString& mailtoUrl) {
  if (hasPortal()) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    QVariantMap options;
    options[QStringLiteral("addresses")] = QStringList{recipient};
    options[QStringLiteral("subject")] = subject;
    options[QStringLiteral("body")] = body;
    // The empty string is the parent window handle; the recipient becomes a one-entry address
    // list.
    call << QString() << options;
    // This uses the default D-Bus timeout. Any error reply falls back to the mailto address, so a
    // composer can still open when the portal refuses.
    if (QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage) return true;
  }
  return openUrl(mailtoUrl);
}

}  // namespace vortana
