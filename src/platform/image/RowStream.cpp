/*
 * Decouples a row source and a row sink from their caller with one worker thread each. ReadAhead's
 * worker fills a bounded queue of row chunks, and read() copies bytes out of that queue, possibly
 * across chunk boundaries. WriteBehind's write() copies rows into a bounded queue that its worker
 * drains into the sink. Each side guards its queue with one mutex and one condition variable, and
 * emptied buffers go to a spare list to be reused rather than reallocated.
 */
#include "platform/image/RowStream.h"

#include <omp.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vortana {

struct ReadAhead::Shared {
  // A run of decoded rows, or, when status is an error, the read that failed; the last chunk's
  // count can be below chunkRows_.
  struct Chunk {
    std::vector<std::uint8_t> rows;
    int count = 0;
    Status status = success();
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Chunk> ready;
  std::vector<std::vector<std::uint8_t>> spare;  // buffers handed back
  std::size_t offset = 0;                        // bytes of the front chunk taken
  bool stopping = false;
  bool started = false;
  std::thread worker;
};

ReadAhead::ReadAhead(RowSource& source, int chunkRows, int depth)
    : source_(source),
      width_(source.width()),
      height_(source.height()),
      chunkRows_(std::max(chunkRows, 1)),
      depth_(std::max(depth, 1)),
      shared_(std::make_unique<Shared>()) {}

// Setting stopping wakes a worker that waits for room. A worker inside source_.read() first
// finishes that call, so the join can wait for one chunk's read.
ReadAhead::~ReadAhead() {
  {
    const std::lock_guard hold(shared_->lock);
    shared_->stopping = true;
  }
  shared_->changed.notify_all();
  if (shared_->worker.joinable()) shared_->worker.join();
}

void ReadAhead::run() {
  // The reader works alone: threads of its own would compete with the
  // caller's for the cores.
  omp_set_num_threads(1);
  Shared& s = *shared_;
  const std::size_t stride = 4 * static_cast<std::size_t>(width_);
  for (int done = 0; done < height_;) {
    std::vector<std::uint8_t> buffer;
    {
      std::unique_lock hold(s.lock);
      // At most depth_ chunks wait in the queue; read() notifies each time it frees one, which
      // lets the worker decode the next.
      s.changed.wait(hold, [&] { return s.stopping || static_cast<int>(s.ready.size()) < depth_; });
      if (s.stopping) return;
      if (!s.spare.empty()) {
        buffer = std::move(s.spare.back());
        s.spare.pop_back();
      }
    }
    // The last chunk is short: with height 10 and chunkRows 4, the worker reads 4, then 4, then 2
    // rows.
    const int count = std::min(chunkRows_, height_ - done);
    buffer.resize(stride * static_cast<std::size_t>(count));
    Status status = source_.read(buffer.data(), count);
    const bool failed = !status;
    {
      const std::lock_guard hold(s.lock);
      s.ready.push_back({std::move(buffer), count, std::move(status)});
    }
    s.changed.notify_all();
    // After an error the worker stops for good. The failed chunk stays at the queue's front, so
    // every later read() returns that error.
    if (failed) return;
    done += count;
  }
}

void ReadAhead::start() {
  Shared& s = *shared_;
  // The worker starts once, whether by this call or by the first read().
  if (!s.started) {
    s.started = true;
    s.worker = std::thread([this] { run(); });
  }
}

Status ReadAhead::read(std::uint8_t* rows, int count) {
  start();
  Shared& s = *shared_;
  // Checked against rows delivered, not rows decoded, so asking for more rows than remain fails at
  // once instead of waiting on a worker that has finished.
  if (count < 0 || count > height_ - delivered_) return Error{"read past the picture's last row"};
  const std::size_t stride = 4 * static_cast<std::size_t>(width_);
  std::size_t wanted = stride * static_cast<std::size_t>(count);
  std::unique_lock hold(s.lock);
  // A request can span chunks or end inside one; offset records how much of the front chunk is
  // used. With 4-row chunks read 3 rows at a time, the first read takes 3 rows from chunk one, and
  // the second takes 1 from it and 2 from the next.
  while (wanted > 0) {
    s.changed.wait(hold, [&] { return !s.ready.empty(); });
    Shared::Chunk& front = s.ready.front();
    if (!front.status) return front.status;  // kept: later reads fail alike
    const std::size_t take = std::min(wanted, front.rows.size() - s.offset);
    std::memcpy(rows, front.rows.data() + s.offset, take);
    rows += take;
    wanted -= take;
    s.offset += take;
    // A used-up chunk frees a queue slot, so the worker is woken; its buffer is kept for reuse.
    if (s.offset == front.rows.size()) {
      s.spare.push_back(std::move(front.rows));
      s.ready.pop_front();
      s.offset = 0;
      s.changed.notify_all();
    }
  }
  delivered_ += count;
  return success();
}

struct WriteBehind::Shared {
  struct Run {
    std::vector<std::uint8_t> rows;
    int count = 0;
  };
  std::mutex lock;
  std::condition_variable changed;
  std::deque<Run> queued;
  std::vector<std::vector<std::uint8_t>> spare;
  bool writing = false;  // the worker holds a run
  bool closing = false;
  // Success until the sink first fails; from then on it holds that first error.
  Status failure = success();
  std::thread worker;
};

WriteBehind::WriteBehind(RowSink& sink, int width, int depth)
    : sink_(sink),
      stride_(4 * static_cast<std::size_t>(std::max(width, 0))),
      depth_(std::max(depth, 1)),
      shared_(std::make_unique<Shared>()) {
  // Unlike ReadAhead's worker, this one starts at once and runs until the destructor.
  shared_->worker = std::thread([this] { run(); });
}

// The worker returns only once the queue is empty, so destruction first waits until every queued
// run has been written, or skipped after an error.
WriteBehind::~WriteBehind() {
  {
    const std::lock_guard hold(shared_->lock);
    shared_->closing = true;
  }
  shared_->changed.notify_all();
  shared_->worker.join();
}

void WriteBehind::run() {
  Shared& s = *shared_;
  std::unique_lock hold(s.lock);
  while (true) {
    s.changed.wait(hold, [&] { return s.closing || !s.queued.empty(); });
    if (s.queued.empty()) return;  // closing, all written
    Shared::Run run = std::move(s.queued.front());
    s.queued.pop_front();
    s.writing = true;
    // Once the sink has failed, later runs are dequeued and dropped without being written.
    const bool skip = !s.failure;
    // The sink is written without the lock held, so write() can queue the next run meanwhile.
    hold.unlock();
    Status written = skip ? success() : sink_.write(run.rows.data(), run.count);
    hold.lock();
    s.writing = false;
    if (!written && s.failure) s.failure = std::move(written);
    s.spare.push_back(std::move(run.rows));
    s.changed.notify_all();
  }
}

Status WriteBehind::write(const std::uint8_t* rows, int count) {
  Shared& s = *shared_;
  std::vector<std::uint8_t> buffer;
  {
    std::unique_lock hold(s.lock);
    // Waits for room in the queue, but not after the sink has failed: that error is returned at
    // once and these rows are dropped.
    s.changed.wait(hold, [&] { return static_cast<int>(s.queued.size()) < depth_ || !s.failure; });
    if (!s.failure) return s.failure;
    if (!s.spare.empty()) {
      buffer = std::move(s.spare.back());
      s.spare.pop_back();
    }
  }
  // The rows are copied, so the caller may reuse its buffer as soon as write() returns; a negative
  // count queues no bytes.
  buffer.assign(rows, rows + stride_ * static_cast<std::size_t>(std::max(count, 0)));
  {
    const std::lock_guard hold(s.lock);
    s.queued.push_back({std::move(buffer), count});
  }
  s.changed.notify_all();
  return success();
}

Status WriteBehind::finish() {
  Shared& s = *shared_;
  std::unique_lock hold(s.lock);
  // The writing flag covers the run the worker holds outside the queue; without it, finish() could
  // return while the last run is still being written.
  s.changed.wait(hold, [&] { return s.queued.empty() && !s.writing; });
  return s.failure;
}

}  // namespace vortana
