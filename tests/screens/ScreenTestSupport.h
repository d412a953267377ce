// What the screen tests share: a clock the test advances, the worker that
// runs inline, a stand-in desktop, and waiting for completions that come
// from the library's own queue.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <QImage>
#include <QString>

#include "platform/foundation/ManualClock.h"
#include "platform/foundation/WorkRunner.h"
#include "ui/platform/DesktopServices.h"

namespace vortana::test {

class FakeDesktop : public DesktopServices {
 public:
  std::vector<QString> schemes;                      // the schemes with a handler
  std::vector<QString> opened;                       // URLs opened
  std::vector<std::pair<QString, QString>> chooser;  // file, type identifier

  bool canOpenScheme(const QString& scheme) override {
    for (const QString& s : schemes)
      if (s == scheme) return true;
    return false;
  }
  bool openUrl(const QString& url) override {
    opened.push_back(url);
    return true;
  }
  bool chooserWorks = true;  // false: the desktop could not show a chooser
  bool openWithChooser(const QString& file, const QString& type) override {
    chooser.emplace_back(file, type);
    return chooserWorks;
  }
  std::vector<QString> shownInFolder;
  bool showFileInFolder(const QString& file) override {
    shownInFolder.push_back(file);
    return true;
  }
  std::vector<std::pair<QImage, QString>> clipboard;  // picture, file
  bool copyPicture(const QImage& picture, const QString& file) override {
    clipboard.emplace_back(picture, file);
    return true;
  }

  bool mail = false;  // a composer exists
  struct Mail {
    QString recipient, subject, body, mailto;
  };
  std::vector<Mail> mails;
  bool canSendMail() override { return mail; }
  bool composeMail(const QString& recipient, const QString& subject, const QString& body,
                   const QString& mailto) override {
    mails.push_back({recipient, subject, body, mailto});
    return true;
  }
};

// Runs what falls due on the clock until `done` holds (library completions
// arrive from another thread and queue onto the clock), for at most 20 s.
inline bool runUntil(ManualClock& clock, const std::function<bool()>& done, double step = 0.0) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    clock.advance(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace vortana::test
