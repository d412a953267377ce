/*
 * Holds what the store sheet shows. present opens it in the loading state with the row's name and
 * a fallback address. show fills it from the lookup, finishLoading stops loading after a failure,
 * and dismiss closes it. Each change emits changed once.
 */
#include "ui/settings/StoreSheet.h"

#include <QLocale>

namespace vortana {

void StoreSheet::present(QString name, QString productUrl) {
  visible_ = true;
  loading_ = true;
  name_ = std::move(name);
  productUrl_ = std::move(productUrl);
  // Clears the previous product, so a reopened sheet shows no stale rating.
  product_ = {};
  emit changed();
}

void StoreSheet::show(const StoreProduct& product) {
  loading_ = false;
  product_ = product;
  // Empty fields from the lookup keep the name and address given at present.
  if (!product.name.empty()) name_ = QString::fromStdString(product.name);
  if (!product.pageUrl.empty()) productUrl_ = QString::fromStdString(product.pageUrl);
  emit changed();
}

void StoreSheet::finishLoading() {
  loading_ = false;
  emit changed();
}

void StoreSheet::dismiss() {
  visible_ = false;
  loading_ = false;
  emit changed();
}

QString StoreSheet::ratingText() const {
  if (!product_.rating) return {};
  // A rating of 4.5 with 1234 ratings gives "4.5 ★  1,234 ratings", and exactly one gives "1
  // rating"; the English locale fixes the separator whatever the system locale. No rating gives
  // empty text.
  const QString count = product_.ratingCount == 1
                            ? QStringLiteral("1 rating")
                            : QLocale(QLocale::English).toString(static_cast<qlonglong>(product_.ratingCount)) +
                                  QStringLiteral(" ratings");
  return QString::number(*product_.rating, 'f', 1) + QStringLiteral(" \u2605  ") + count;
}

}  // namespace vortana
