/*
 * Schedules work on Qt's main thread. A context object that lives on the application's thread
 * receives each job as a queued call, then either runs it or arms a single-shot timer. The clock
 * is an elapsed timer started at construction. The work runner uses the same queue to bring
 * completions back.
 */
#include "ui/platform/QtAnimator.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

namespace vortana {

QtAnimator::QtAnimator() {
  mainThreadContext_.moveToThread(QCoreApplication::instance() != nullptr ? QCoreApplication::instance()->thread()
                                                                          : QThread::currentThread());
  clock_.start();
}

double QtAnimator::now() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e9; }

void QtAnimator::after(double delay, Work work) {
  // Negative delays clamp to zero and 0.25 s becomes 250 ms; even a zero delay goes through the
  // queue, so work never runs inside the caller.
  const int ms = static_cast<int>(std::lround(std::max(0.0, delay) * 1000));
  // Queued onto the main thread first: timers belong to the thread that
  // starts them.
  QMetaObject::invokeMethod(
      &mainThreadContext_,
      [this, ms, work = std::move(work)]() mutable {
        if (ms == 0) {
          if (work) work();
          return;
        }
        // Parented to the context, so the timer fires on that thread and is dropped if the context
        // is destroyed.
        QTimer::singleShot(ms, Qt::PreciseTimer, &mainThreadContext_, [work = std::move(work)] {
          if (work) work();
        });
      },
      Qt::QueuedConnection);
}

void QtWorkRunner::run(std::function<void()> work, std::function<void()> done) {
  QThreadPool::globalInstance()->start([this, work = std::move(work), done = std::move(done)]() mutable {
    if (work) work();
    // done runs after work, on the main thread, through a zero-delay after.
    mainQueue_.after(0, std::move(done));
  });
}

}  // namespace vortana
