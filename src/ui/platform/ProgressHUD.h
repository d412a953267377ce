// The modal busy overlay: covers its view, takes its touches and shows a
// box with a spinner (mode 0) or a ring filling with `progress` (mode 3),
// an optional label, tinted with the content colour. Once shown it stays
// at least `minShowTime` seconds; a hide asked for earlier is carried out
// when that time is up. The QML component draws it from these properties.
#pragma once

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <memory>

#include "platform/foundation/Animator.h"
#include "ui/platform/ViewValue.h"

namespace vortana {

class ProgressHUD : public QObject {
  Q_OBJECT
  Q_PROPERTY(vortana::ViewValue* alpha READ alpha CONSTANT)
  Q_PROPERTY(bool shown READ shown NOTIFY stateChanged)
  Q_PROPERTY(int mode READ mode NOTIFY stateChanged)
  Q_PROPERTY(double progress READ progress NOTIFY stateChanged)
  Q_PROPERTY(QString label READ label NOTIFY stateChanged)
  Q_PROPERTY(QColor contentColor READ contentColor NOTIFY stateChanged)
  Q_PROPERTY(QSizeF minSize READ minSize NOTIFY stateChanged)

 public:
  enum Mode { Indeterminate = 0, AnnularDeterminate = 3 };
  Q_ENUM(Mode)

  // Over the view named `view` (the screen it covers).
  ProgressHUD(Animator& animator, QString view, QObject* parent = nullptr);
  // The overlay as the screens make it on first use: at least 120 × 120
  // points, shown for at least a second.
  static std::unique_ptr<ProgressHUD> overScreen(Animator& animator, QString view);

  // Shown as the screens show it while they work: a spinner (and the label,
  // if any) in the content colour, in a box of at least 50 × 50 points.
  void showBusy(QColor contentColor, QString label);

  void showAnimated(bool animated);
  void hideAnimated(bool animated);

  ViewValue* alpha() { return &alpha_; }
  // Visible, or fading out: the overlay takes touches while this holds.
  bool shown() const { return shown_; }
  QString view() const { return view_; }

  int mode() const { return mode_; }
  void setMode(int mode) {
    mode_ = mode;
    emit stateChanged();
  }
  double progress() const { return progress_; }
  void setProgress(double progress) {
    progress_ = progress;
    emit stateChanged();
  }
  QString label() const { return label_; }
  void setLabel(QString label) {
    label_ = std::move(label);
    emit stateChanged();
  }
  QColor contentColor() const { return contentColor_; }
  void setContentColor(QColor colour) {
    contentColor_ = colour;
    emit stateChanged();
  }
  QSizeF minSize() const { return minSize_; }
  void setMinSize(QSizeF size) {
    minSize_ = size;
    emit stateChanged();
  }
  double minShowTime() const { return minShowTime_; }
  void setMinShowTime(double seconds) { minShowTime_ = seconds; }

 signals:
  void stateChanged();

 private:
  void hideNow(bool animated);

  static constexpr double kFade = 0.3;
  Animator& animator_;
  QString view_;
  ViewValue alpha_{0.0};
  bool shown_ = false;
  double shownAt_ = 0;
  unsigned generation_ = 0;  // a show cancels a hide still waiting for its time
  int mode_ = Indeterminate;
  double progress_ = 0;
  QString label_;
  QColor contentColor_{Qt::black};
  QSizeF minSize_{0, 0};
  double minShowTime_ = 0;
};

}  // namespace vortana
