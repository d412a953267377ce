#include "platform/photos/LibraryWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "platform/photos/MediaProbe.h"

namespace vortana::photos {
namespace fs = std::filesystem;
namespace {

// The names in a folder, sorted so that every walk takes the same way
// through links; false when the folder cannot be read.
bool readNames(const fs::path& folder, std::vector<std::string>& names) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const bool complete = errno == 0;
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return complete;
}

// The real path of a folder, or empty.
std::string realPath(const fs::path& path) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return {};
  std::string text = resolved;
  std::free(resolved);
  return text;
}

bool inside(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder ||
         (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

}  // namespace

bool LibraryWalk::isOutOfReach(const std::string& relative) const {
  for (std::string path = relative; !path.empty(); path = fs::path(path).parent_path().string())
    if (outOfReach.count(path) != 0) return true;
  return false;
}

LibraryWalk walkLibrary(const fs::path& root) {
  LibraryWalk walk;
  struct stat rootInfo {};
  if (::stat(root.c_str(), &rootInfo) != 0 || !S_ISDIR(rootInfo.st_mode)) return walk;
  walk.rootDevice = rootInfo.st_dev;
  walk.rootInode = rootInfo.st_ino;
  const std::string realRoot = realPath(root);
  std::set<std::pair<dev_t, ino_t>> visited = {{rootInfo.st_dev, rootInfo.st_ino}};

  std::vector<std::string> pending = {""};  // relative folders still to read
  // Folder links wait until the real folders have all been seen, so a
  // folder is listed under its own name rather than through a link to it.
  struct Link {
    std::string relative, parent;
    dev_t device;
    ino_t inode;
  };
  std::vector<Link> links;
  std::size_t nextLink = 0;
  while (!pending.empty() || nextLink < links.size()) {
    if (pending.empty()) {
      const Link link = links[nextLink++];
      if (!visited.insert({link.device, link.inode}).second) continue;
      walk.folders.insert(link.relative);
      if (!link.parent.empty()) walk.foldersWithFolders.insert(link.parent);
      pending.push_back(link.relative);
      continue;
    }
    const std::string folder = std::move(pending.back());
    pending.pop_back();
    const fs::path absolute = folder.empty() ? root : root / folder;
    std::vector<std::string> names;
    if (!readNames(absolute, names)) {
      if (folder.empty()) return walk;  // the root cannot be listed: unavailable
      walk.outOfReach.insert(folder);
      continue;
    }
    if (folder.empty()) walk.rootReadable = true;
    std::vector<std::string> subfolders;
    for (const std::string& name : names) {
      const fs::path path = absolute / name;
      const std::string relative = folder.empty() ? name : folder + "/" + name;
      struct stat link {};
      if (::lstat(path.c_str(), &link) != 0) {
        walk.outOfReach.insert(relative);
        continue;
      }
      if (name[0] == '.') {
        if (S_ISREG(link.st_mode) && name.find(".incoming") != std::string::npos) walk.incoming.push_back(path);
        continue;
      }
      struct stat info = link;
      if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &info) != 0) {
        // A dangling link is nothing; a loop or a target that cannot be
        // reached is out of reach.
        if (errno != ENOENT) walk.outOfReach.insert(relative);
        continue;
      }
      if (S_ISDIR(info.st_mode)) {
        if (S_ISLNK(link.st_mode)) {
          const std::string target = realPath(path);
          if (!target.empty() && !realRoot.empty() && inside(target, realRoot))
            links.push_back({relative, folder, info.st_dev, info.st_ino});
          continue;
        }
        if (!visited.insert({info.st_dev, info.st_ino}).second) continue;
        walk.folders.insert(relative);
        if (!folder.empty()) walk.foldersWithFolders.insert(folder);
        subfolders.push_back(relative);
      } else if (S_ISREG(info.st_mode) && isLibraryMedia(path)) {
        walk.files[relative] = {static_cast<std::uintmax_t>(info.st_size), fileTimeNanoseconds(info.st_mtim)};
      }
    }
    // Depth first, in name order.
    pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
  }
  return walk;
}

bool sameRoot(const fs::path& root, const LibraryWalk& walk) {
  struct stat info {};
  return walk.rootReadable && ::stat(root.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_dev == walk.rootDevice && info.st_ino == walk.rootInode;
}

std::int64_t fileTimeNanoseconds(const timespec& time) {
  constexpr std::int64_t kLimit = 9'200'000'000;  // seconds, within the ±9.22·10⁹ that fit
  return std::clamp<std::int64_t>(time.tv_sec, -kLimit, kLimit) * 1'000'000'000 + time.tv_nsec;
}

}  // namespace vortana::photos
