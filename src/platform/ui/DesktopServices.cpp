/*
 * Implements the desktop services with child processes from xdg-utils and gdbus, plus Qt's URL
 * opener. canOpenScheme and openWithChooser's portal call block while their child runs, so they
 * should not be called where a pause of seconds matters; openUrl and the xdg-open fallback return
 * without waiting for the application to finish opening.
 */
#include "platform/ui/DesktopServices.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace vortana {

bool XdgDesktopServices::canOpenScheme(const QString& scheme) {
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"),
                                           QStringLiteral("x-scheme-handler/") + scheme});
  // Gives up after 3000 ms. A timeout, a failure to start or a non-zero exit all answer false.
  if (!query.waitForFinished(3000) || query.exitCode() != 0) return false;
  // xdg-mime prints the handler's desktop file, so empty output means no handler is registered.
  return !query.readAllStandardOutput().trimmed().isEmpty();
}

bool XdgDesktopServices::openUrl(const QString& url) { return QDesktopServices::openUrl(QUrl(url)); }

bool XdgDesktopServices::openWithChooser(const QString& file, const QString& /*typeIdentifier*/) {
  // The portal's OpenURI with "ask" shows the chooser where a portal runs;
  // elsewhere xdg-open hands the file to its default application.
  const QString uri = QUrl::fromLocalFile(file).toString();
  // execute blocks until gdbus exits and answers 0 only when the call succeeded. If gdbus is
  // missing, returns -1 or -2, or fails, the code falls through to xdg-open. The empty argument
  // fills the portal's parent-window slot.
  if (QProcess::execute(QStringLiteral("gdbus"),
                        {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
                         QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("--object-path"),
                         QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("--method"),
                         QStringLiteral("org.freedesktop.portal.OpenURI.OpenURI"), QString(), uri,
                         QStringLiteral("{'ask': <true>}")}) == 0)
    return true;
  // startDetached reports only whether xdg-open started, not whether an application accepted the
  // file.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {file});
}

}  // namespace vortana
