// Watches a folder tree with inotify and reports, after a short quiet
// spell, that something in it changed: files added, removed, renamed or
// rewritten by any program. Events inotify cannot deliver (a full queue)
// and folders made between scans are covered by the caller's rescan, which
// also runs every `fallback` regardless.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace vortana::photos {

class FolderWatcher {
 public:
  FolderWatcher(std::filesystem::path root, std::function<void()> changed,
                std::chrono::milliseconds quiet = std::chrono::milliseconds(250),
                std::chrono::seconds fallback = std::chrono::seconds(60));
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

 private:
  void run();
  void watchTree(int fd);

  std::filesystem::path root_;
  std::function<void()> changed_;
  std::chrono::milliseconds quiet_;
  std::chrono::seconds fallback_;
  std::atomic<bool> stopping_{false};
  int wake_[2] = {-1, -1};  // a pipe that ends the wait at once
  int inotify_ = -1;
  std::thread thread_;
};

}  // namespace vortana::photos
