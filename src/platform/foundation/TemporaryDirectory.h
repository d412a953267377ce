// The application's own temporary folder, private to the process that made
// it: "vortana-<user>-XXXXXX", made fresh (as mkdtemp does, mode 0700) under
// $XDG_RUNTIME_DIR when set, else $TMPDIR, else /tmp. Render caches, save and
// share files live there; it is emptied when the edit screen closes, and
// left for the next launch to remove (a share may still be reading it).
//
// Nothing here follows a symbolic link or trusts a folder it did not make:
// folders are opened with O_NOFOLLOW and emptied through their descriptor,
// and only folders owned by the user are touched. Each process holds a lock
// on its folder for its life, so that another instance never empties it.
#pragma once

#include <chrono>
#include <filesystem>

#include "platform/foundation/Result.h"

namespace vortana {

// A private folder and the lock that marks it in use; both go with the object.
class PrivateFolder {
 public:
  // Makes a new folder under `base`, owned by the user, mode 0700, locked.
  static Result<PrivateFolder> create(const std::filesystem::path& base);
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  ~PrivateFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  PrivateFolder(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  std::filesystem::path path_;
  int fd_ = -1;  // the open folder; its lock lives as long as it does
};

// Where the folders are made: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
std::filesystem::path temporaryBase();

// This process's folder, made at first use (under ~/.cache when no base can
// take one).
std::filesystem::path temporaryDirectory();

// Removes every entry of `folder` except ".LINKS" (files and folders alike),
// without following links; does nothing when `folder` is a link or not the
// user's. Errors are ignored, as nothing depends on a leftover going away.
void emptyTemporaryDirectory(const std::filesystem::path& folder);

// Removes the folders earlier runs of this user left under `base` (crashed
// or killed ones): real folders owned by the user that no running instance
// holds, made more than `minimumAge` ago (a younger one may belong to an
// instance that has made it but not yet locked it). Links and others'
// folders stay.
void removeStaleTemporaryDirectories(const std::filesystem::path& base,
                                     std::chrono::seconds minimumAge = std::chrono::seconds(10));

}  // namespace vortana
