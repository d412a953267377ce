// What the desktop offers the share actions and links: whether a URL
// scheme has a handler, opening a URL, handing a file to the desktop's
// "open with" chooser, showing it in the file manager, and the clipboard.
// An interface, so that tests can stand in for the desktop.
#pragma once

#include <QImage>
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
  // Shows the file in the desktop's file manager (see showInFolder below).
  virtual bool showFileInFolder(const QString& file) = 0;
  // Puts a picture on the clipboard: its pixels, for pasting into an
  // editor, and its file (when given), for pasting into a file manager.
  virtual bool copyPicture(const QImage& picture, const QString& file) = 0;
  // A mail composer is there: the desktop's Email portal, or a handler for
  // mailto: addresses.
  virtual bool canSendMail() = 0;
  // Opens the composer with the mail filled in (the portal, else the
  // mailto: address). The desktop does not report whether it was sent.
  virtual bool composeMail(const QString& recipient, const QString& subject, const QString& body,
                           const QString& mailtoUrl) = 0;
};

// The store's own address ("itms-apps://HOST/app/idID…", or its review
// page "…?type=…&id=ID…") as the same application's page on the web, open
// at its review form; other addresses as they are.
QString storePageOnTheWeb(const QString& storeUrl);

// Opens a store address through the store's own scheme where something
// handles it, else as its page on the web.
bool openStoreUrl(DesktopServices& desktop, const QString& storeUrl);

// Shows a file in the desktop's file manager, selected where the file
// manager offers that (org.freedesktop.FileManager1), else opens its folder.
bool showInFolder(const QString& file);

// The real desktop, through xdg-utils and the desktop portal.
class XdgDesktopServices : public DesktopServices {
 public:
  bool canOpenScheme(const QString& scheme) override;
  bool openUrl(const QString& url) override;
  bool openWithChooser(const QString& file, const QString& typeIdentifier) override;
  bool showFileInFolder(const QString& file) override;
  bool copyPicture(const QImage& picture, const QString& file) override;
  bool canSendMail() override;
  bool composeMail(const QString& recipient, const QString& subject, const QString& body,
                   const QString& mailtoUrl) override;
};

}  // namespace vortana
