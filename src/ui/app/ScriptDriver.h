// Drives the running application through a script of steps, as a person
// would tap through it, waiting after each for what it should bring: for
// the end-to-end tests and for screenshots without a person at the window.
//
//   ready              the screens have settled (overlays gone)
//   wait MS            let time pass
//   open N             tap grid item N; waits for the edit screen's set-up
//   look K             tap look K; waits for the render and its reveal
//   intensity P        drag the intensity slider to P % and let go; waits
//                      for the full render at it
//   save               tap Save; waits for the save panel
//   close-panel        close the save panel
//   cancel             leave the edit screen; waits for the main screen
//   albums             show (or hide) the album list
//   pick TITLE         pick the album with that title in the list
//   alert N            press action N of the alert that shows
//   expect-alert TITLE an alert with that title shows (within 30 s)
//   no-alert           no alert shows now
//   background         minimise the window (the application goes to the
//                      background)
//   foreground         show it again
//   settings           open the settings screen
//   close-settings     close it
//   row S R            tap row R of section S on the settings screen
//   toggle cap|date    flip the capture or the date switch there
//   expect-grid N      the grid shows N pictures (within a few seconds)
//   resize W H         size the window (a desktop window's screens follow)
//   key KEYS           press KEYS at the window, e.g. "Right", "3", "Ctrl+S",
//                      "Escape", "F11", "Return"
//   hold KEYS          press KEYS and keep them down; let-go KEYS releases
//   double-click X Y   double-click the window at (X, Y)
//   drop FILE          a file dropped on the window (or chosen with Open…)
//   add-look FILE      the colour table FILE chosen with the edit screen's
//                      "+"; waits until it is added or refused
//   expect-error TEXT  an error alert whose message holds TEXT shows; its
//                      button is pressed
//   expect-title T     the window's title is T
//   expect-size W H    the window is W × H
//   expect-look K      the edit screen shows look K (−1: none yet)
//   expect-main        the main screen shows (the edit screen closed)
//   camera             tap the camera button; waits for the viewfinder's
//                      first picture (with --camera-file, from the video)
//   camera-look K      choose look K in the viewfinder; waits for a frame
//                      in it
//   camera-intensity P set the viewfinder's intensity to P %; waits for a
//                      frame at it
//   expect-camera-look K  the viewfinder shows look K (waits for a frame in it)
//   say-fps            print the frames per second the viewfinder shows
//                      and how many frames it rendered and dropped
//   shutter            take the shot; waits for the edit screen with the
//                      viewfinder's look rendered
//   shot PNG           save the window to PNG
//   quit               end the application (status 0)
//
// A step that fails, an error alert, or a warning from the views' QML
// prints why and ends the application with status 1.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <vector>

class QQuickWindow;

namespace vortana {

class AlertModel;
class Navigator;
class ViewController;
class ViewfinderController;

class ScriptDriver : public QObject {
  Q_OBJECT

 public:
  ScriptDriver(QStringList steps, ViewController& main, Navigator& navigator, QQuickWindow& window,
               QObject* parent = nullptr);
  void start();
  // Another alert the "alert" steps may press (one outside the screens).
  void watchAlert(AlertModel* alert) { otherAlerts_.push_back(alert); }
  // The camera view's viewfinder, for the camera steps.
  void watchViewfinder(ViewfinderController* viewfinder) { viewfinder_ = viewfinder; }

 private:
  void next();
  // Polls `done` until it holds (then the next step) or `seconds` pass.
  // Runs the next step once `done` holds; an error alert meanwhile fails
  // the script, unless `errorsFail` is false (the next step expects it).
  void waitFor(const std::function<bool()>& done, double seconds, const QString& what, bool errorsFail = true);
  void fail(const QString& why);
  bool settled() const;
  QString errorShown() const;
  // The alerts on screen now, topmost last.
  std::vector<AlertModel*> visibleAlerts() const;

  QStringList steps_;
  int position_ = 0;
  QString current_;
  ViewController& main_;
  Navigator& navigator_;
  QQuickWindow& window_;
  QTimer poll_;
  std::vector<AlertModel*> otherAlerts_;
  ViewfinderController* viewfinder_ = nullptr;
};

}  // namespace vortana
