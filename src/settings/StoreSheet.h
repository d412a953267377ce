// The in-app store sheet for one of the maker's other applications: it
// shows the application's product page address (and the page's title once
// loaded) with a button that opens the page on the desktop. What the view
// binds to; the settings screen drives it.
#pragma once

#include <QObject>
#include <QString>

namespace vortana {

class StoreSheet : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString productUrl READ productUrl NOTIFY changed)
  Q_PROPERTY(QString pageTitle READ pageTitle NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)

 public:
  using QObject::QObject;

  // Presents the sheet at once, loading.
  void present(QString name, QString productUrl);
  // The load ended; `pageTitle` is empty when it failed or the page had none.
  void finishLoading(QString pageTitle);
  void dismiss();

  bool visible() const { return visible_; }
  QString name() const { return name_; }
  QString productUrl() const { return productUrl_; }
  QString pageTitle() const { return pageTitle_; }
  bool loading() const { return loading_; }

 signals:
  void changed();

 private:
  bool visible_ = false;
  bool loading_ = false;
  QString name_, productUrl_, pageTitle_;
};

// The text of an HTML page's <title>, with its white space folded and the
// common entities read; empty when there is none.
QString htmlPageTitle(const std::string& html);

}  // namespace vortana
