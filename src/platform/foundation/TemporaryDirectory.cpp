/*
 * Gives the process a private scratch folder with a per-user name, under the runtime directory,
 * TMPDIR, /tmp or the home cache. Folders are opened by descriptor without following links and
 * must be directories owned by the user. A folder's exclusive flock is held while its
 * PrivateFolder lives, so stale-folder removal skips any folder whose lock is taken.
 */
#include "platform/foundation/TemporaryDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vortana {
namespace fs = std::filesystem;
namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string userName() {
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_name != nullptr) return pw->pw_name;
  return std::to_string(::getuid());
}

std::string folderPrefix() { return "vortana-" + userName(); }

std::vector<std::string> entryNames(int folder) {
  std::vector<std::string> names;
  const int listing = ::dup(folder);
  if (listing < 0) return names;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes what the open folder holds, relative to its descriptor, never
// following a link (a link is removed as the link it is).
void removeContents(int folder, bool keepLinksFolder) {
  for (const std::string& name : entryNames(folder)) {
    if (keepLinksFolder && name == ".LINKS") continue;
    // Unlinking first covers files and links. A folder fails with EISDIR or EPERM, and only then
    // is it opened, emptied recursively and removed.
    if (::unlinkat(folder, name.c_str(), 0) == 0) continue;
    if (errno != EISDIR && errno != EPERM) continue;
    // Fails if the name is now a symbolic link, so the recursion never follows one.
    const int sub = ::openat(folder, name.c_str(), kOpenFolder);
    if (sub < 0) continue;
    removeContents(sub, false);
    ::close(sub);
    ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
  }
}

bool ownedByUser(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
}

bool usableBase(const char* value) {
  if (value == nullptr || *value != '/') return false;
  struct stat info {};
  return ::stat(value, &info) == 0 && S_ISDIR(info.st_mode) && ::access(value, W_OK | X_OK) == 0;
}

// The process's one folder, made on first request under the lock and kept open until exit.
std::mutex processFolderLock;
std::optional<PrivateFolder> processFolder;

}  // namespace

Result<PrivateFolder> PrivateFolder::create(const fs::path& base) {
  std::string pattern = (base / (folderPrefix() + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return Error{base.string() + ": cannot make a temporary folder: " + std::strerror(errno)};
  const int fd = ::open(pattern.c_str(), kOpenFolder);
  // The lock lasts as long as fd stays open, which the PrivateFolder keeps until it is destroyed.
  if (fd < 0 || !ownedByUser(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (fd >= 0) ::close(fd);
    return Error{pattern + ": cannot take the temporary folder"};
  }
  return PrivateFolder(pattern, fd);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  // Swapping hands this object's old descriptor to other, whose destructor then closes it.
  std::swap(path_, other.path_);
  std::swap(fd_, other.fd_);
  return *this;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ >= 0) ::close(fd_);
}

fs::path temporaryBase() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(name); usableBase(value)) return value;
  return "/tmp";
}

fs::path temporaryDirectory() {
  const std::lock_guard lock(processFolderLock);
  if (!processFolder) {
    auto made = PrivateFolder::create(temporaryBase());
    if (!made) {
      // The standard bases refused (full, read-only): the user's own cache.
      const char* home = std::getenv("HOME");
      const fs::path cache = home != nullptr && *home == '/' ? fs::path(home) / ".cache" : fs::path("/tmp");
      std::error_code ec;
      fs::create_directories(cache, ec);
      made = PrivateFolder::create(cache);
    }
    // Both attempts failed: callers get an empty path, and the next call tries again since nothing
    // was stored.
    if (!made) return {};
    processFolder.emplace(std::move(*made));
  }
  return processFolder->path();
}

void emptyTemporaryDirectory(const fs::path& folder) {
  if (folder.empty()) return;
  const int fd = ::open(folder.c_str(), kOpenFolder);
  if (fd < 0) return;
  if (ownedByUser(fd)) removeContents(fd, true);
  ::close(fd);
}

void removeStaleTemporaryDirectories(const fs::path& base, std::chrono::seconds minimumAge) {
  const int baseFd = ::open(base.c_str(), kOpenFolder);
  if (baseFd < 0) return;
  const std::string prefix = folderPrefix();
  // The precise clock: file systems with fine-grained change times can stamp
  // a folder a little ahead of the coarse clock that time() reads.
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (const std::string& name : entryNames(baseFd)) {
    // Today's folders, and the single shared folder of earlier versions.
    const bool ours = name == prefix ||
                      (name.size() == prefix.size() + 7 && name.compare(0, prefix.size() + 1, prefix + "-") == 0);
    if (!ours) continue;
    const int fd = ::openat(baseFd, name.c_str(), kOpenFolder);
    if (fd < 0) continue;  // a link, or gone
    struct stat info {};
    const bool stale = ownedByUser(fd) && ::fstat(fd, &info) == 0 &&
                       (minimumAge.count() <= 0 || now.tv_sec - info.st_ctim.tv_sec >= minimumAge.count()) &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (stale) {
      removeContents(fd, false);
      ::unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
    }
    ::close(fd);
  }
  ::close(baseFd);
}

}  // namespace vortana
