#include "platform/photos/FolderWatcher.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <array>

#include "platform/photos/LibraryWalk.h"

namespace vortana::photos {
namespace fs = std::filesystem;

namespace {
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
}

FolderWatcher::FolderWatcher(fs::path root, std::function<void()> changed, std::chrono::milliseconds quiet,
                             std::chrono::seconds fallback)
    : root_(std::move(root)), changed_(std::move(changed)), quiet_(quiet), fallback_(fallback) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
  // Watches are in place before the constructor returns, so nothing that
  // happens after it is missed.
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ >= 0) watchTree(inotify_);
  thread_ = std::thread([this] { run(); });
}

FolderWatcher::~FolderWatcher() {
  stopping_ = true;
  if (wake_[1] >= 0) (void)::write(wake_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  if (wake_[0] >= 0) ::close(wake_[0]);
  if (wake_[1] >= 0) ::close(wake_[1]);
  if (inotify_ >= 0) ::close(inotify_);
}

void FolderWatcher::watchTree(int fd) {
  // The folders the library's own walk reaches: no link out of the tree,
  // no loop, and an unreadable folder does not end the walk.
  inotify_add_watch(fd, root_.c_str(), kEvents);
  for (const std::string& folder : walkLibrary(root_).folders) inotify_add_watch(fd, (root_ / folder).c_str(), kEvents);
}

void FolderWatcher::run() {
  const int fd = inotify_;
  if (fd < 0) return;  // no inotify: the caller's periodic rescan still runs
  auto lastScan = std::chrono::steady_clock::now();
  bool pending = false;
  std::array<char, 16384> buffer;
  while (!stopping_) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const auto timeout = pending ? quiet_ : std::chrono::milliseconds(1000);
    const int ready = ::poll(fds, wake_[0] >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
    if (stopping_) break;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      // Drain; any event (or an overflow) means "look again".
      while (::read(fd, buffer.data(), buffer.size()) > 0) {
      }
      pending = true;
      continue;  // wait for a quiet spell
    }
    const auto now = std::chrono::steady_clock::now();
    if (pending || now - lastScan >= fallback_) {
      pending = false;
      lastScan = now;
      watchTree(fd);  // folders made since are watched from now on
      changed_();
    }
  }
}

}  // namespace vortana::photos
