/*
 * Keeps the store sheet's bound state. present, finishLoading and dismiss each set their fields
 * and then emit one changed signal. htmlPageTitle pulls a loaded page's title text for
 * finishLoading.
 */
#include "settings/StoreSheet.h"

#include <QRegularExpression>
#include <QTextDocumentFragment>

namespace vortana {

void StoreSheet::present(QString name, QString productUrl) {
  visible_ = true;
  loading_ = true;
  name_ = std::move(name);
  productUrl_ = std::move(productUrl);
  // The previous page's title is cleared so a reused sheet does not show it while the new page
  // loads.
  pageTitle_.clear();
  emit changed();
}

void StoreSheet::finishLoading(QString pageTitle) {
  loading_ = false;
  pageTitle_ = std::move(pageTitle);
  emit changed();
}

void StoreSheet::dismiss() {
  visible_ = false;
  // The name and address stay set after dismissing.
  loading_ = false;
  emit changed();
}

QString htmlPageTitle(const std::string& html) {
  static const QRegularExpression title(QStringLiteral("<title[^>]*>(.*?)</title>"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  // Only the page's head matters; a huge body is not searched.
  const QString head = QString::fromUtf8(html.data(), static_cast<qsizetype>(std::min<std::size_t>(html.size(), 65536)));
  const QRegularExpressionMatch match = title.match(head);
  if (!match.hasMatch()) return {};
  // fromHtml reads the entities and simplified folds white space, so "  A &amp;\n B " becomes "A &
  // B".
  return QTextDocumentFragment::fromHtml(match.captured(1)).toPlainText().simplified();
}

}  // namespace vortana
