// One look at the library folder: its pictures, its folders, and what could
// not be read.
//
// The walk never stops on an odd entry. A folder or file that cannot be read
// is noted as out of reach (what the catalogue knows under it is kept, not
// forgotten); a folder link is followed only when it leads to a folder
// inside the library that the walk has not seen yet, so a link out of the
// library, a loop of links, or a second way into one folder is not taken.
// Hidden entries are not pictures; the hidden temporaries of adds are
// listed apart.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vortana::photos {

struct LibraryWalk {
  struct File {
    std::uintmax_t size = 0;
    std::int64_t mtime = 0;  // nanoseconds
  };
  // False when the root itself is missing or cannot be read: the library
  // is unavailable and nothing else here means anything.
  bool rootReadable = false;
  dev_t rootDevice = 0;
  ino_t rootInode = 0;
  std::map<std::string, File> files;  // pictures and videos, by path relative to the root
  std::set<std::string> folders;      // every folder reached, relative
  std::set<std::string> foldersWithFolders;
  std::set<std::string> outOfReach;             // folders and files seen but not readable, relative
  std::vector<std::filesystem::path> incoming;  // hidden temporaries of adds, absolute

  // True when `relative` is, or is under, an entry that could not be read.
  bool isOutOfReach(const std::string& relative) const;
};

LibraryWalk walkLibrary(const std::filesystem::path& root);

// The root's identity now (device and inode), or false when it is missing
// or not a folder; a walk is trusted only when the root is still the one
// it started from.
bool sameRoot(const std::filesystem::path& root, const LibraryWalk& walk);

// A file time as the catalogue keeps it, in nanoseconds since 1970. 64 bits
// of nanoseconds reach April 2262: a file dated later counts as dated then.
std::int64_t fileTimeNanoseconds(const timespec& time);

}  // namespace vortana::photos
