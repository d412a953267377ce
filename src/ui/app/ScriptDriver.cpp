/*
 * Runs a list of text steps against the live screens, one at a time. next() parses the current
 * step and acts on the controllers, then moves on in one of three ways: by calling itself, after a
 * fixed delay, or by handing a condition to waitFor. waitFor polls that condition every 40 ms on
 * the single poll_ timer, and each new wait replaces the previous one's connection, so only one
 * wait is live at a time. Any failure prints the step and its reason and ends the event loop with
 * status 1. A message handler installed by start() records the first QML warning, which is checked
 * before every step.
 */
#include "ui/app/ScriptDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QKeySequence>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

#include "ui/app/Navigator.h"
#include "ui/camera/ViewfinderController.h"
#include "ui/main/ViewController.h"

namespace vortana {

namespace {

// Warnings from our QML files (a binding that read a controller that had
// gone, say): a scripted run fails on the first one.
QString firstViewWarning;
// The handler that was installed before ours; each message is passed on to it, so the console
// output it produced before still appears.
QtMessageHandler previousHandler = nullptr;

// Only the first warning whose text begins with the qrc:/qml/ path is kept, so the failure names
// the earliest one; every message, warning or not, still goes on to the previous handler.
void recordViewWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg && message.startsWith(QStringLiteral("qrc:/qml/")) && firstViewWarning.isEmpty())
    firstViewWarning = message;
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

ScriptDriver::ScriptDriver(QStringList steps, ViewController& main, Navigator& navigator, QQuickWindow& window,
                           QObject* parent)
    : QObject(parent), steps_(std::move(steps)), main_(main), navigator_(navigator), window_(window) {
  // A wait checks its condition about 25 times a second.
  poll_.setInterval(40);
}

void ScriptDriver::start() {
  // The handler is installed here rather than in the constructor, so warnings count only from the
  // scripted run on. The first step is queued with zero delay, so it runs once the event loop is
  // going rather than inside start().
  previousHandler = qInstallMessageHandler(recordViewWarnings);
  QTimer::singleShot(0, this, [this] { next(); });
}

// exit only asks the event loop to return, so poll_ is stopped to keep a pending wait from firing
// again before that happens.
void ScriptDriver::fail(const QString& why) {
  std::fprintf(stderr, "vortana-app: script step \"%s\" failed: %s\n", qPrintable(current_), qPrintable(why));
  poll_.stop();
  QCoreApplication::exit(1);
}

// Only an alert titled exactly ERROR counts, and the first one in visibleAlerts order supplies the
// message; an empty string means none is showing.
QString ScriptDriver::errorShown() const {
  for (const AlertModel* alert : visibleAlerts())
    if (alert->title() == QStringLiteral("ERROR")) return alert->message();
  return {};
}

// The order is main screen, edit screen, settings screen, then the watched alerts in the order
// they were added; the steps take the last visible one as the topmost. Screens that are not open
// and null entries are skipped.
std::vector<AlertModel*> ScriptDriver::visibleAlerts() const {
  std::vector<AlertModel*> candidates = {main_.alert()};
  if (navigator_.edit() != nullptr) candidates.push_back(navigator_.edit()->alert());
  if (navigator_.settings() != nullptr) candidates.push_back(navigator_.settings()->alert());
  candidates.insert(candidates.end(), otherAlerts_.begin(), otherAlerts_.end());
  std::vector<AlertModel*> shown;
  for (AlertModel* alert : candidates)
    if (alert != nullptr && alert->visible()) shown.push_back(alert);
  return shown;
}

// Settled means the main screen's progress overlay is hidden and, if an edit screen is open, that
// screen is ready, has no render, add or work-in-progress filter pending, and shows no overlay of
// its own.
bool ScriptDriver::settled() const {
  if (main_.progressHUD().shown()) return false;
  FilterEditViewController* edit = navigator_.edit();
  return edit == nullptr || (edit->isReady() && !edit->isRendering() && !edit->isAdding() && !edit->wipFilter &&
                             !edit->progressHUD().shown());
}

void ScriptDriver::waitFor(const std::function<bool()>& done, double seconds, const QString& what, bool errorsFail) {
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // disconnect() drops the previous wait's slot, so a stale condition can never call next() a
  // second time.
  poll_.disconnect();
  connect(&poll_, &QTimer::timeout, this, [this, done, seconds, what, clock, errorsFail] {
    // The error check runs before the condition, so with errorsFail set, an error alert that shows
    // together with the awaited state still fails the step.
    if (const QString error = errorShown(); errorsFail && !error.isEmpty()) return fail("ERROR: " + error);
    if (done()) {
      poll_.stop();
      next();
      return;
    }
    // The timeout is checked only after the condition has failed on this tick; with seconds = 60,
    // the step fails on the first tick more than 60000 ms after the wait began.
    if (static_cast<double>(clock->elapsed()) > seconds * 1000)
      fail("no " + what + " after " + QString::number(seconds) + " s");
  });
  poll_.start();
}

// position_ advances before the step acts. Steps that finish at once call next() directly within
// the same call chain; the others resume through a timer or through waitFor.
void ScriptDriver::next() {
  if (!firstViewWarning.isEmpty()) return fail("the view warned: " + firstViewWarning);
  // Past the last step nothing more is scheduled, so without a quit step the application keeps
  // running.
  if (position_ >= steps_.size()) return;
  current_ = steps_[position_++].trimmed();
  // A step splits at its first space: "row 1 2" gives the verb "row" and the argument "1 2", which
  // that step splits again.
  const QString verb = current_.section(QLatin1Char(' '), 0, 0);
  const QString argument = current_.section(QLatin1Char(' '), 1).trimmed();
  // Blank steps, such as those left by a trailing ";" or by ";;", are skipped.
  if (verb.isEmpty()) return next();

  if (verb == "ready") return waitFor([this] { return settled(); }, 60, "settled screen");
  if (verb == "wait") {
    QTimer::singleShot(argument.toInt(), this, [this] { next(); });
    return;
  }
  if (verb == "open") {
    main_.didSelectItem(argument.toInt());
    return waitFor([this] { return navigator_.edit() != nullptr && settled(); }, 60, "edit screen");
  }
  // edit is read once, before any step acts. The steps listed next are refused up front when no
  // edit screen is open.
  FilterEditViewController* edit = navigator_.edit();
  if (verb == "look" || verb == "intensity" || verb == "save" || verb == "close-panel" || verb == "cancel" ||
      verb == "add-look") {
    if (edit == nullptr) return fail("no edit screen is open");
  }
  if (verb == "look") {
    edit->filterGo(argument.toInt());
    // If the tap started neither a render nor a work-in-progress filter, the screen did not take
    // it, and waiting would only time out.
    if (!edit->isRendering() && !edit->wipFilter) return fail("the tap was not taken");
    return waitFor([this] { return settled(); }, 60, "rendered look");
  }
  if (verb == "add-look") {
    edit->addLook(QUrl::fromLocalFile(argument));
    // errorsFail is false because a refused table shows an error alert, which a following
    // expect-error step looks for.
    return waitFor([this] { return settled(); }, 60, "added look", false);
  }
  if (verb == "expect-error") {
    return waitFor(
        [this, argument] {
          for (AlertModel* alert : visibleAlerts()) {
            if (alert->title() != QStringLiteral("ERROR") || !alert->message().contains(argument)) continue;
            // Pressing action 0 dismisses the matched alert; error alerts with other messages are
            // passed over rather than failing the wait.
            alert->press(0);
            return true;
          }
          return false;
        },
        30, "error alert saying \"" + argument + "\"", false);
  }
  if (verb == "intensity") {
    // Dragged there in steps, then let go: waits for the full render.
    const int target = argument.toInt();
    // Each drag re-reads intensity() and closes step/4 of the gap from that value; the fourth drag
    // closes the whole gap, because (target − current) × 4 / 4 is the gap itself, so the last drag
    // lands on the target before the release.
    for (int step = 1; step <= 4; ++step)
      edit->dragIntensity(edit->intensity() + (target - edit->intensity()) * step / 4);
    edit->releaseIntensity(target);
    return waitFor([this] { return settled(); }, 60, "render at that intensity");
  }
  if (verb == "save") {
    edit->savePhoto();
    // The step is done only when the save panel's alpha value is exactly 1.0.
    return waitFor([edit] { return edit->saveModalAlpha()->number() == 1.0; }, 60, "save panel");
  }
  if (verb == "close-panel") {
    edit->closeSaveModal();
    // Steps with no state to wait for give the screen a fixed time, here 800 ms, before the next
    // step.
    QTimer::singleShot(800, this, [this] { next(); });
    return;
  }
  if (verb == "cancel") {
    edit->cancelEdit();
    return waitFor([this] { return navigator_.edit() == nullptr; }, 10, "main screen");
  }
  if (verb == "albums") {
    main_.changeAlbum();
    QTimer::singleShot(400, this, [this] { next(); });
    return;
  }
  if (verb == "pick") {
    // Titles must match the album's localized title exactly, and the first matching row wins.
    const auto& rows = main_.albums()->rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (QString::fromStdString(rows[i].collection.localizedTitle) == argument) {
        main_.didSelectAlbumRow(static_cast<int>(i));
        QTimer::singleShot(1000, this, [this] { next(); });
        return;
      }
    }
    return fail("no album titled \"" + argument + "\"");
  }
  if (verb == "alert") {
    const std::vector<AlertModel*> shown = visibleAlerts();
    if (shown.empty()) return fail("no alert is showing");
    // Action N of the last visible alert is pressed, and that alert is taken as the topmost.
    shown.back()->press(argument.toInt());
    QTimer::singleShot(300, this, [this] { next(); });
    return;
  }
  if (verb == "expect-alert") {
    return waitFor(
        [this, argument] {
          for (const AlertModel* alert : visibleAlerts())
            if (alert->title() == argument) return true;
          return false;
        },
        30, "alert \"" + argument + "\"");
  }
  if (verb == "no-alert") {
    if (const auto shown = visibleAlerts(); !shown.empty())
      return fail("the alert \"" + shown.back()->title() + "\" shows");
    return next();
  }
  if (verb == "background" || verb == "foreground") {
    if (verb == "background") window_.showMinimized();
    else window_.showNormal();
    QTimer::singleShot(300, this, [this] { next(); });
    return;
  }
  if (verb == "settings") {
    main_.settingsGo();
    return waitFor([this] { return navigator_.settings() != nullptr; }, 5, "settings screen");
  }
  if (verb == "close-settings") {
    if (navigator_.settings() == nullptr) return fail("the settings screen is not open");
    navigator_.settings()->viewBye();
    return waitFor([this] { return navigator_.settings() == nullptr; }, 5, "main screen");
  }
  if (verb == "row") {
    if (navigator_.settings() == nullptr) return fail("the settings screen is not open");
    // The argument "S R" gives the section, then the row; toInt turns a missing or non-numeric
    // part into 0.
    navigator_.settings()->didSelectRow(argument.section(QLatin1Char(' '), 0, 0).toInt(),
                                        argument.section(QLatin1Char(' '), 1, 1).toInt());
    QTimer::singleShot(500, this, [this] { next(); });
    return;
  }
  if (verb == "toggle") {
    SettingsViewController* settings = navigator_.settings();
    if (settings == nullptr) return fail("the settings screen is not open");
    // Each toggle passes the opposite of the switch's current state.
    if (argument == "cap") settings->changeCaptured(!settings->switchCap());
    else if (argument == "date") settings->dateStamp(!settings->switchDate());
    else return fail("no switch \"" + argument + "\"");
    QTimer::singleShot(300, this, [this] { next(); });
    return;
  }
  if (verb == "expect-grid") {
    const int wanted = argument.toInt();
    // The grid's row count must equal N exactly.
    return waitFor(
        [this, wanted] { return main_.grid()->rowCount() == wanted; }, 10,
        QString::number(wanted) + " pictures in the grid (it shows " + QString::number(main_.grid()->rowCount()) + ")");
  }
  if (verb == "resize") {
    window_.resize(argument.section(QLatin1Char(' '), 0, 0).toInt(), argument.section(QLatin1Char(' '), 1, 1).toInt());
    QTimer::singleShot(500, this, [this] { next(); });
    return;
  }
  if (verb == "key" || verb == "hold" || verb == "let-go") {
    // The key as the window's focused item gets it from the keyboard: a
    // press and a release, or (hold, let-go) one of them.
    const QKeySequence sequence = QKeySequence::fromString(argument);
    // Only the first key of the parsed sequence is sent, with its modifiers, e.g. "Ctrl+S" sends S
    // with Control held.
    if (sequence.isEmpty()) return fail("no key \"" + argument + "\"");
    // Events go to the item that holds active focus, as keyboard input would, or to the window
    // when nothing has focus.
    QObject* target = window_.activeFocusItem() != nullptr ? static_cast<QObject*>(window_.activeFocusItem())
                                                           : static_cast<QObject*>(&window_);
    const auto send = [&](QEvent::Type type) {
      QKeyEvent event(type, sequence[0].key(), sequence[0].keyboardModifiers());
      QCoreApplication::sendEvent(target, &event);
    };
    // "key" sends a press and a release, "hold" only the press, and "let-go" only the release.
    if (verb != "let-go") send(QEvent::KeyPress);
    if (verb != "hold") send(QEvent::KeyRelease);
    if (verb != "key") {
      QTimer::singleShot(300, this, [this] { next(); });
      return;
    }
    // A full key press may start work, so after 300 ms it waits up to 60 s for the screens to
    // settle; hold and let-go wait only the 300 ms.
    QTimer::singleShot(300, this, [this] { return waitFor([this] { return settled(); }, 60, "settled screen"); });
    return;
  }
  if (verb == "double-click") {
    const QPointF at(argument.section(QLatin1Char(' '), 0, 0).toDouble(),
                     argument.section(QLatin1Char(' '), 1, 1).toDouble());
    const auto send = [&](QEvent::Type type) {
      // The button is held during the press and the double-click events, and no button is held
      // after a release.
      QMouseEvent event(type, at, window_.mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&window_, &event);
    };
    // The events a real double-click produces, in this order: press, release, press, double-click,
    // release.
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
                                    QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease})
      send(type);
    QTimer::singleShot(800, this, [this] { next(); });
    return;
  }
  if (verb == "drop") {
    navigator_.openFile(QUrl::fromLocalFile(argument));
    return waitFor([this] { return navigator_.edit() != nullptr && settled(); }, 60, "edit screen");
  }
  if (verb == "expect-title") {
    if (window_.title() != argument) return fail("the window's title is \"" + window_.title() + "\"");
    return next();
  }
  if (verb == "expect-size") {
    const QSize size(argument.section(QLatin1Char(' '), 0, 0).toInt(),
                     argument.section(QLatin1Char(' '), 1, 1).toInt());
    if (window_.size() != size)
      return fail(QStringLiteral("the window is %1 × %2").arg(window_.width()).arg(window_.height()));
    return next();
  }
  if (verb == "expect-look") {
    if (edit == nullptr) return fail("no edit screen is open");
    if (edit->look() != argument.toInt()) return fail(QStringLiteral("look %1 shows").arg(edit->look()));
    return next();
  }
  if (verb == "expect-main") {
    return waitFor([this] { return navigator_.edit() == nullptr && settled(); }, 10, "main screen");
  }
  if (verb == "camera" || verb == "camera-look" || verb == "camera-intensity" || verb == "say-fps" ||
      verb == "shutter" || verb == "expect-camera-look") {
    // The camera steps need a viewfinder passed to watchViewfinder; without one they fail here
    // instead of reaching the null pointer.
    if (viewfinder_ == nullptr) return fail("no viewfinder");
  }
  if (verb == "camera") {
    main_.cameraGo();
    // If the camera button did not bring up the picker, the step fails at once instead of waiting.
    if (!main_.pickerShown()) return fail("no camera");
    return waitFor([this] { return viewfinder_->live(); }, 30, "picture in the viewfinder");
  }
  if (verb == "camera-look" || verb == "camera-intensity") {
    const int value = argument.toInt();
    if (verb == "camera-look") viewfinder_->selectLook(value);
    else viewfinder_->setIntensity(value);
    // wanted and after are read right after the change. The wait then needs a frame number greater
    // than after + 1 and shown settings that match both the look and the intensity, so a frame
    // rendered before the change cannot pass. For example, after = 100 needs frame 102 or later.
    const ViewfinderSettings wanted = viewfinder_->settings();
    const std::uint64_t after = viewfinder_->shownFrame();
    return waitFor(
        [this, wanted, after] {
          const ViewfinderSettings& shown = viewfinder_->shownSettings();
          return viewfinder_->shownFrame() > after + 1 && shown.look == wanted.look &&
                 shown.intensity == wanted.intensity;
        },
        30, "frame with that look");
  }
  if (verb == "expect-camera-look") {
    const int look = argument.toInt();
    // Both the chosen look and the look of the frame on screen must match.
    return waitFor([this, look] { return viewfinder_->look() == look && viewfinder_->shownSettings().look == look; },
                   10, QStringLiteral("look %1 in the viewfinder").arg(look));
  }
  if (verb == "say-fps") {
    const auto counts = viewfinder_->counts();
    std::printf("viewfinder: %.1f frames per second shown; %llu frames in, %llu rendered, %llu dropped\n",
                viewfinder_->framesPerSecond(), static_cast<unsigned long long>(counts.posted),
                static_cast<unsigned long long>(counts.rendered), static_cast<unsigned long long>(counts.dropped));
    // The flush makes the line appear at once even when stdout is a pipe.
    std::fflush(stdout);
    return next();
  }
  if (verb == "shutter") {
    // The look is read before shoot(), so the edit screen is checked against the look that was in
    // use at the shutter.
    const int look = viewfinder_->look();
    viewfinder_->shoot();
    return waitFor(
        [this, look] { return navigator_.edit() != nullptr && navigator_.edit()->look() == look && settled(); }, 60,
        "edit screen with the viewfinder's look");
  }
  if (verb == "shot") {
    // QImage::save takes the format from the file name's suffix and returns false when it cannot
    // write.
    if (!window_.grabWindow().save(argument)) return fail("cannot write " + argument);
    return next();
  }
  if (verb == "quit") {
    if (!firstViewWarning.isEmpty()) return fail("the view warned: " + firstViewWarning);
    // exit(0) makes the event loop return 0 as the application's status.
    QCoreApplication::exit(0);
    return;
  }
  // Any verb not matched above ends the run with status 1.
  fail("unknown step");
}

}  // namespace vortana
