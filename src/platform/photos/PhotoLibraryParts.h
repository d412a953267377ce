// What the photo library's parts share: dates as the catalogue stores them,
// identifiers and fingerprints, the placement of new files under free names
// (written under a temporary name of their own, locked while written), and
// the smart albums' titles and conditions. Internal to the library.
#pragma once

#include "platform/photos/PhotoLibrary.h"
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/image/Encode.h"
#include "platform/photos/LibraryWalk.h"
#include "platform/photos/MediaProbe.h"

namespace vortana::photos::detail {
namespace fs = std::filesystem;

constexpr int kSchemaVersion = 3;
// How long a picture whose file is gone is remembered, so that it gets its
// identity back when the file returns (a disk away, a file moved out and
// back).
constexpr double kTombstoneSeconds = 30 * 24 * 3600.0;
constexpr double kRecentlyAddedSeconds = 30 * 24 * 3600.0;

inline double secondsOf(Date date) { return std::chrono::duration<double>(date.time_since_epoch()).count(); }
// A catalogue value as a Date; one that no Date holds (a catalogue edited
// by hand) is brought to the nearest end of the range, NaN to 1970.
inline Date dateOf(double seconds) {
  constexpr double kLimit = 9.2e9;  // within the ±9.22e9 s a Date holds
  seconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kLimit, kLimit);
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

inline std::string newIdentifier() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t a = random(), b = random();
  char text[64];
  std::snprintf(text, sizeof text, "%08X-%04X-4%03X-%04X-%012llX/L0/001", static_cast<unsigned>(a >> 32),
                static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>(a & 0xFFF),
                static_cast<unsigned>(0x8000 | ((b >> 48) & 0x3FFF)),
                static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFull));
  return text;
}

// A cheap fingerprint that follows a file through renames: its size and an
// FNV-1a hash of its first 64 KiB.
inline std::string fingerprint(const fs::path& file, std::uintmax_t size) {
  std::ifstream in(file, std::ios::binary);
  std::array<char, 65536> buffer;
  in.read(buffer.data(), buffer.size());
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::streamsize i = 0; i < in.gcount(); ++i) {
    hash ^= static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
    hash *= 0x100000001b3ull;
  }
  char text[48];
  std::snprintf(text, sizeof text, "%ju-%016llx", size, static_cast<unsigned long long>(hash));
  return text;
}

inline std::int64_t modificationTime(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return fileTimeNanoseconds(info.st_mtim);
}

inline std::string unavailableMessage(const fs::path& root) {
  return root.string() +
         ": the library folder is unavailable (missing or unreadable); nothing in the catalogue was changed";
}

inline bool looksLikeScreenshot(const fs::path& relative) {
  const std::string name = relative.filename().string();
  if (relative.parent_path().filename() == "Screenshots") return true;
  return relative.extension() == ".png" && (name.rfind("Screenshot", 0) == 0 || name.rfind("Screen Shot", 0) == 0);
}

// Gives `source` the first free name "stem.ext", "stem 2.ext", ... in
// `folder` and drops its old name. A hard link fails rather than overwrite,
// so a file that appears meanwhile is never replaced. Nothing when no name
// could be taken (or the folder is on another file system).
// Names `reserved` answers true for are passed over too (the names of
// pictures the catalogue remembers as gone, which may come back).
using Reserved = std::function<bool(const fs::path&)>;
inline std::optional<fs::path> linkUnderFreeName(const fs::path& source, const fs::path& folder,
                                                 const std::string& stem, const std::string& extension,
                                                 const Reserved& reserved = {}) {
  for (int n = 1; n < 100000; ++n) {
    const fs::path candidate = folder / (n == 1 ? stem + extension : stem + " " + std::to_string(n) + extension);
    if (reserved && reserved(candidate)) continue;
    if (::link(source.c_str(), candidate.c_str()) == 0) {
      ::unlink(source.c_str());
      return candidate;
    }
    if (errno != EEXIST) break;
  }
  return std::nullopt;
}

// The hidden temporary of an add: ".<stem>.<pid>-<random>.incoming<ext>".
// The name is the writer's alone, and it names the writing process, so a
// later open can tell a leftover from an add that is still running.
constexpr const char* kIncoming = ".incoming";

// Places `bytes` at a new name in `folder` built from `stem` and `extension`,
// never replacing an existing file: temporary file (locked while it is
// written), fsync, then a hard link to the final name (which fails rather
// than overwrite), then unlink.
inline Result<fs::path> writeNewFile(const fs::path& folder, const std::string& stem, const std::string& extension,
                                     std::span<const std::uint8_t> bytes, const Reserved& reserved) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char unique[48];
    std::snprintf(unique, sizeof unique, ".%ld-%016llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(random()));
    temporary = folder / ("." + stem + unique + kIncoming + extension);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0)
    return Error{folder.string() + ": cannot create a file for " + stem + extension + ": " + std::strerror(errno)};
  ::flock(fd, LOCK_EX);  // held until the file has its final name
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  std::optional<std::string> failure;
  if (done != bytes.size() || ::fsync(fd) != 0) failure = std::string("cannot write it: ") + std::strerror(errno);
  std::optional<fs::path> placed;
  if (!failure) placed = linkUnderFreeName(temporary, folder, stem, extension, reserved);
  if (!placed) ::unlink(temporary.c_str());
  ::close(fd);
  if (failure) return Error{folder.string() + ": " + stem + extension + ": " + *failure};
  if (!placed) return Error{folder.string() + ": cannot find a free name for " + stem + extension};
  return *placed;
}

// True for the temporary of an add whose writer is gone: its process has
// ended (or it is this process's own number, from an earlier process), and
// nobody holds its lock, which its writer keeps until the add is done (a
// process in another pid namespace may look ended and still be writing).
inline bool isLeftoverIncoming(const fs::path& file) {
  const std::string name = file.filename().string();
  const std::size_t end = name.rfind(kIncoming);
  const std::size_t dash = end == std::string::npos ? end : name.rfind('-', end);
  const std::size_t dot = dash == std::string::npos ? dash : name.rfind('.', dash);
  if (dot == std::string::npos || dot + 1 >= dash) return false;
  char* parsed = nullptr;
  const long pid = std::strtol(name.c_str() + dot + 1, &parsed, 10);
  if (parsed != name.c_str() + dash || pid <= 0) return false;
  if (pid != static_cast<long>(::getpid()) && !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
    return false;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return unlocked;
}

// Moves a file into a folder under a name that is free there.
inline Result<fs::path> moveToFolder(const fs::path& file, const fs::path& folder, const Reserved& reserved = {}) {
  if (auto placed = linkUnderFreeName(file, folder, file.stem().string(), file.extension().string(), reserved))
    return *placed;
  return Error{file.string() + ": cannot move into " + folder.string()};
}

inline std::string localizedTitle(CollectionSubtype subtype) {
  switch (subtype) {
    case CollectionSubtype::SmartAlbumUserLibrary:
      return "Recents";
    case CollectionSubtype::SmartAlbumRecentlyAdded:
      return "Recently Added";
    case CollectionSubtype::SmartAlbumFavorites:
      return "Favorites";
    case CollectionSubtype::SmartAlbumSelfPortraits:
      return "Selfies";
    case CollectionSubtype::SmartAlbumDepthEffect:
      return "Portrait";
    case CollectionSubtype::SmartAlbumScreenshots:
      return "Screenshots";
    default:
      return "";
  }
}

// The rule of each smart album, as a condition on the assets table.
inline std::string smartCondition(CollectionSubtype subtype, double now) {
  switch (subtype) {
    case CollectionSubtype::SmartAlbumUserLibrary:
      return "1";
    case CollectionSubtype::SmartAlbumRecentlyAdded:
      return "added >= " + std::to_string(now - kRecentlyAddedSeconds);
    case CollectionSubtype::SmartAlbumFavorites:
      return "favorite = 1";
    case CollectionSubtype::SmartAlbumSelfPortraits:
      return "front = 1";
    case CollectionSubtype::SmartAlbumDepthEffect:
      return "depth = 1";
    case CollectionSubtype::SmartAlbumScreenshots:
      return "screenshot = 1";
    default:
      return "0";
  }
}

constexpr CollectionSubtype kSmartSubtypes[] = {
    CollectionSubtype::SmartAlbumUserLibrary, CollectionSubtype::SmartAlbumRecentlyAdded,
    CollectionSubtype::SmartAlbumFavorites,   CollectionSubtype::SmartAlbumSelfPortraits,
    CollectionSubtype::SmartAlbumDepthEffect, CollectionSubtype::SmartAlbumScreenshots};

}  // namespace vortana::photos::detail
