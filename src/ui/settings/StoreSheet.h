// The in-app store sheet for one of the maker's other applications: shown
// at once with the product page's address, then filled with the product as
// the store describes it (icon, name, maker, rating, price, description),
// with a button that opens the page on the desktop. What the view binds
// to; the settings screen drives it.
#pragma once

#include <QObject>
#include <QString>

#include "settings/StoreLookup.h"

namespace vortana {

class StoreSheet : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString name READ name NOTIFY changed)
  Q_PROPERTY(QString productUrl READ productUrl NOTIFY changed)
  Q_PROPERTY(QString seller READ seller NOTIFY changed)
  Q_PROPERTY(QString artworkUrl READ artworkUrl NOTIFY changed)
  Q_PROPERTY(QString description READ description NOTIFY changed)
  Q_PROPERTY(QString price READ price NOTIFY changed)
  Q_PROPERTY(QString ratingText READ ratingText NOTIFY changed)

 public:
  using QObject::QObject;

  // Presents the sheet at once, loading, with the name and page we know.
  void present(QString name, QString productUrl);
  // The store's description of the product arrived.
  void show(const StoreProduct& product);
  // The load ended without one.
  void finishLoading();
  void dismiss();

  bool visible() const { return visible_; }
  bool loading() const { return loading_; }
  QString name() const { return name_; }
  QString productUrl() const { return productUrl_; }
  QString seller() const { return QString::fromStdString(product_.seller); }
  QString artworkUrl() const { return QString::fromStdString(product_.artworkUrl); }
  QString description() const { return QString::fromStdString(product_.description); }
  QString price() const { return QString::fromStdString(product_.price); }
  // "4.6 ★  1,234 ratings"; empty when the store gives no rating.
  QString ratingText() const;

 signals:
  void changed();

 private:
  bool visible_ = false;
  bool loading_ = false;
  QString name_, productUrl_;
  StoreProduct product_;
};

}  // namespace vortana
