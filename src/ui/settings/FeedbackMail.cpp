/*
 * Builds the feedback mail from pure functions that the settings screen calls in order. A hardware
 * identifier is mapped to a readable name, with uname as the fallback when the profile has no
 * model. The body is laid out from the parts, and the whole mail is encoded as a mailto address.
 */
#include "ui/settings/FeedbackMail.h"

#include <sys/utsname.h>

#include <QUrl>

#include <initializer_list>
#include <utility>

namespace vortana {

std::string machineName(const std::string& identifier) {
  struct Row {
    std::initializer_list<const char*> identifiers;
    const char* name;
  };
  // Several identifiers can share one name; the search is linear and the first row that lists the
  // identifier wins.
  static const Row kTable[] = {
      {{"iPhone2,1"}, "iPhone 3GS"},
      {{"iPad1,1"}, "iPad"},
      {{"iPad2,1"}, "iPad 2"},
      {{"iPad3,1"}, "new iPad"},
      {{"iPad3,4", "iPad3,5", "iPad3,6"}, "iPad 4"},
      {{"iPad4,1", "iPad4,2"}, "iPad Air"},
      {{"iPad5,3", "iPad5,4"}, "iPad Air 2"},
      {{"iPad2,5", "iPad2,6", "iPad2,7"}, "iPad mini"},
      {{"iPad4,4", "iPad4,5", "iPad4,6"}, "iPad mini 2G"},
      {{"iPad4,7", "iPad4,8", "iPad4,9"}, "iPad mini 3G"},
      {{"iPhone3,1", "iPhone3,2", "iPhone3,3"}, "iPhone 4"},
      {{"iPhone4,1"}, "iPhone 4S"},
      {{"iPhone5,1", "iPhone5,2"}, "iPhone 5"},
      {{"iPhone5,3", "iPhone5,4"}, "iPhone 5c"},
      {{"iPhone6,1", "iPhone6,2"}, "iPhone 5s"},
      {{"iPhone7,2"}, "iPhone 6"},
      {{"iPhone7,1"}, "iPhone 6 Plus"},
      {{"iPhone8,1"}, "iPhone 6s"},
      {{"iPhone8,2"}, "iPhone 6s Plus"},
      {{"iPhone8,4"}, "iPhone SE"},
      {{"iPhone9,1", "iPhone9,3"}, "iPhone 7"},
      {{"iPhone9,2", "iPhone9,4"}, "iPhone 7 Plus"},
      {{"iPod5,1"}, "iPod Touch Five Generation"},
      {{"iPod4,1"}, "iPod Touch Fourth Generation"},
  };
  for (const Row& row : kTable)
    for (const char* id : row.identifiers)
      if (identifier == id) return row.name;
  // Unknown identifiers, such as "x86_64" from uname, pass through unchanged.
  return identifier;
}

std::string deviceIdentifier(const DeviceProfile& device) {
  // The profile's own model wins, so a simulated device reports its table identifier and not the
  // host machine's.
  if (!device.modelIdentifier.empty()) return device.modelIdentifier;
  utsname info{};
  // If uname fails the identifier is empty, and machineName then returns that empty string as it
  // is.
  if (::uname(&info) != 0) return {};
  return info.machine;
}

FeedbackMail feedbackMail(const std::string& greeting, const std::string& machine, const std::string& systemVersion,
                          const std::string& displayName, const std::string& shortVersion,
                          const std::string& recipient) {
  // The body is the greeting, seven newlines (six empty lines), then the machine, the system
  // version and "name version", each on its own line, e.g. "Hi\n\n\n\n\n\n\nx86_64\n17.0\nVortana
  // 1.2".
  const std::string device = machine + "\n" + systemVersion + "\n" + displayName + " " + shortVersion;
  return {recipient, greeting, greeting + "\n\n\n\n\n\n\n" + device};
}

QString mailtoUrl(const FeedbackMail& mail) {
  const auto encode = [](const std::string& text) {
    // RFC 6068: line breaks in a body are CRLF, percent-encoded.
    QString crlf = QString::fromStdString(text);
    // Turning existing CRLF into LF first keeps "\r\n" from becoming "\r\r\n".
    crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return QString::fromUtf8(QUrl::toPercentEncoding(crlf));
  };
  // Only '@' is left unencoded in the recipient; the subject and body encode every reserved
  // character, so an "&" or "?" in the greeting cannot split the query.
  return QStringLiteral("mailto:") +
         QString::fromUtf8(QUrl::toPercentEncoding(QString::fromStdString(mail.recipient), "@")) +
         QStringLiteral("?subject=") + encode(mail.subject) + QStringLiteral("&body=") + encode(mail.body);
}

}  // namespace vortana
