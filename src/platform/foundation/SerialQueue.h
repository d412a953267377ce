// A serial work queue: tasks run one at a time, in submission order, on a
// thread of the queue's own. The stand-in for the platform's serial
// dispatch queues.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vortana {

class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  // Runs every task already submitted, then stops the thread.
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  const std::string& label() const { return label_; }

  // Submits a task and returns at once.
  void async(std::function<void()> task);
  // Submits a task and waits until it has run. Called from the queue's own
  // thread it runs the task at once instead of waiting on itself.
  void sync(const std::function<void()>& task);
  // Waits until every task submitted so far has run.
  void drain();
  bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void run();

  std::string label_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> tasks_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace vortana
