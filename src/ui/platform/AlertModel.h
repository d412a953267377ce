// An alert the screen presents: title, message and its actions in order.
// The view shows it while `visible`; a press on action i closes it and runs
// that action's handler.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <vector>

namespace vortana {

class AlertModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY changed)
  Q_PROPERTY(QString title READ title NOTIFY changed)
  Q_PROPERTY(QString message READ message NOTIFY changed)
  Q_PROPERTY(QStringList actions READ actions NOTIFY changed)
  // The cancel-style action, which the view sets in bold; -1 for none.
  Q_PROPERTY(int cancelIndex READ cancelIndex NOTIFY changed)

 public:
  enum class Style { Default, Cancel };
  struct Action {
    QString title;
    Style style = Style::Default;
    std::function<void()> handler;
  };

  using QObject::QObject;

  void present(QString title, QString message, std::vector<Action> actions);
  Q_INVOKABLE void press(int index);

  bool visible() const { return visible_; }
  QString title() const { return title_; }
  QString message() const { return message_; }
  QStringList actions() const;
  int cancelIndex() const;

 signals:
  void changed();

 private:
  bool visible_ = false;
  QString title_, message_;
  std::vector<Action> actions_;
};

}  // namespace vortana
