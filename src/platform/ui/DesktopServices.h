// What the desktop offers the share actions and links: whether a URL
// scheme has a handler, opening a URL, and handing a file to the desktop's
// "open with" chooser. An interface, so that tests can stand in for the
// desktop.
#pragma once

#include <QString>

namespace vortana {

class DesktopServices {
 public:
  virtual ~DesktopServices() = default;
  // A handler for "scheme:" URLs is registered (xdg-mime).
  virtual bool canOpenScheme(const QString& scheme) = 0;
  virtual bool openUrl(const QString& url) = 0;
  // Offers the file to the applications that accept its type, letting the
  // person choose (the OpenURI portal with "ask", else xdg-open).
  virtual bool openWithChooser(const QString& file, const QString& typeIdentifier) = 0;
};

// The real desktop, through xdg-utils and the desktop portal.
class XdgDesktopServices : public DesktopServices {
 public:
  bool canOpenScheme(const QString& scheme) override;
  bool openUrl(const QString& url) override;
  bool openWithChooser(const QString& file, const QString& typeIdentifier) override;
};

}  // namespace vortana
