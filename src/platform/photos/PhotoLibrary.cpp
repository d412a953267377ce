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

namespace vortana::photos {
namespace fs = std::filesystem;
namespace {

constexpr int kSchemaVersion = 3;
// How long a picture whose file is gone is remembered, so that it gets its
// identity back when the file returns (a disk away, a file moved out and
// back).
constexpr double kTombstoneSeconds = 30 * 24 * 3600.0;
constexpr double kRecentlyAddedSeconds = 30 * 24 * 3600.0;

double secondsOf(Date date) {
  return std::chrono::duration<double>(date.time_since_epoch()).count();
}
// A catalogue value as a Date; one that no Date holds (a catalogue edited
// by hand) is brought to the nearest end of the range, NaN to 1970.
Date dateOf(double seconds) {
  constexpr double kLimit = 9.2e9;  // within the ±9.22e9 s a Date holds
  seconds = std::isnan(seconds) ? 0.0 : std::clamp(seconds, -kLimit, kLimit);
  return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

std::string newIdentifier() {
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
std::string fingerprint(const fs::path& file, std::uintmax_t size) {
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

std::int64_t modificationTime(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return 0;
  return fileTimeNanoseconds(info.st_mtim);
}

std::string unavailableMessage(const fs::path& root) {
  return root.string() + ": the library folder is unavailable (missing or unreadable); nothing in the catalogue was changed";
}


bool looksLikeScreenshot(const fs::path& relative) {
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
std::optional<fs::path> linkUnderFreeName(const fs::path& source, const fs::path& folder, const std::string& stem,
                                          const std::string& extension, const Reserved& reserved = {}) {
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
Result<fs::path> writeNewFile(const fs::path& folder, const std::string& stem, const std::string& extension,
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
  if (fd < 0) return Error{folder.string() + ": cannot create a file for " + stem + extension + ": " + std::strerror(errno)};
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
bool isLeftoverIncoming(const fs::path& file) {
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
Result<fs::path> moveToFolder(const fs::path& file, const fs::path& folder, const Reserved& reserved = {}) {
  if (auto placed = linkUnderFreeName(file, folder, file.stem().string(), file.extension().string(), reserved))
    return *placed;
  return Error{file.string() + ": cannot move into " + folder.string()};
}

std::string localizedTitle(CollectionSubtype subtype) {
  switch (subtype) {
    case CollectionSubtype::SmartAlbumUserLibrary: return "Recents";
    case CollectionSubtype::SmartAlbumRecentlyAdded: return "Recently Added";
    case CollectionSubtype::SmartAlbumFavorites: return "Favorites";
    case CollectionSubtype::SmartAlbumSelfPortraits: return "Selfies";
    case CollectionSubtype::SmartAlbumDepthEffect: return "Portrait";
    case CollectionSubtype::SmartAlbumScreenshots: return "Screenshots";
    default: return "";
  }
}

// The rule of each smart album, as a condition on the assets table.
std::string smartCondition(CollectionSubtype subtype, double now) {
  switch (subtype) {
    case CollectionSubtype::SmartAlbumUserLibrary: return "1";
    case CollectionSubtype::SmartAlbumRecentlyAdded: return "added >= " + std::to_string(now - kRecentlyAddedSeconds);
    case CollectionSubtype::SmartAlbumFavorites: return "favorite = 1";
    case CollectionSubtype::SmartAlbumSelfPortraits: return "front = 1";
    case CollectionSubtype::SmartAlbumDepthEffect: return "depth = 1";
    case CollectionSubtype::SmartAlbumScreenshots: return "screenshot = 1";
    default: return "0";
  }
}

constexpr CollectionSubtype kSmartSubtypes[] = {
    CollectionSubtype::SmartAlbumUserLibrary,   CollectionSubtype::SmartAlbumRecentlyAdded,
    CollectionSubtype::SmartAlbumFavorites,     CollectionSubtype::SmartAlbumSelfPortraits,
    CollectionSubtype::SmartAlbumDepthEffect,   CollectionSubtype::SmartAlbumScreenshots};

}  // namespace

// ---- change requests --------------------------------------------------------

struct ChangeRequests::Operation {
  using Kind = OperationKind;
  Kind kind;
  std::string identifier;              // the new object, or the one changed
  std::vector<std::uint8_t> bytes;     // encoded image, or the file's bytes as read and checked
  std::optional<Error> refused;        // why the file or picture cannot be added
  fs::path file;
  std::string name;                    // the new file's name without extension; empty: the default
  std::string title;
  std::vector<std::string> assets;
  Location location;
  Date date;
  bool flag = false;
};

ChangeRequests::Operation& ChangeRequests::add(OperationKind kind, std::string identifier) {
  auto op = std::make_shared<Operation>();
  op->kind = kind;
  op->identifier = std::move(identifier);
  operations_.push_back(op);
  return *op;
}

std::string ChangeRequests::createAssetFromImage(const Image& image, const std::string& name) {
  Operation& op = add(OperationKind::AssetFromImage, newIdentifier());
  op.name = name;
  if (auto jpeg = encodeJpeg(image)) {
    op.bytes = std::move(*jpeg);
  } else {
    op.refused = Error{"cannot encode the picture: " + jpeg.error().message};
  }
  return op.identifier;
}

std::string ChangeRequests::createAssetFromFile(const fs::path& file, const std::string& name) {
  Operation& op = add(OperationKind::AssetFromFile, newIdentifier());
  op.file = file;
  op.name = name;
  // Read and checked here, before the change takes the catalogue's lock;
  // the bytes checked are the bytes written.
  auto bytes = readFile(file);
  if (!bytes) {
    op.refused = bytes.error();
  } else if (Status usable = checkLibraryMedia(file, *bytes); !usable) {
    op.refused = Error{"not added: " + usable.error().message};
  } else {
    op.bytes = std::move(*bytes);
  }
  return op.identifier;
}

std::string ChangeRequests::createAlbum(const std::string& title) {
  Operation& op = add(OperationKind::Album, newIdentifier());
  op.title = title;
  return op.identifier;
}

void ChangeRequests::addAssets(const std::string& album, const std::vector<std::string>& assets) {
  add(OperationKind::AddAssets, album).assets = assets;
}

void ChangeRequests::setLocation(const std::string& asset, Location location) {
  add(OperationKind::Location, asset).location = location;
}

void ChangeRequests::setCreationDate(const std::string& asset, Date date) {
  add(OperationKind::CreationDate, asset).date = date;
}

void ChangeRequests::setFavorite(const std::string& asset, bool favorite) {
  add(OperationKind::Favorite, asset).flag = favorite;
}

// ---- the library --------------------------------------------------------------

namespace {

// Where the chosen library folder is remembered: one line, the path.
fs::path chosenRootFile() { return UserDefaults::standardPath().parent_path() / "library-root"; }

}  // namespace

Status PhotoLibrary::setChosenRoot(const fs::path& root) {
  const std::string text = fs::absolute(root).lexically_normal().string() + "\n";
  std::error_code ec;
  fs::create_directories(chosenRootFile().parent_path(), ec);
  return writeFileAtomically(chosenRootFile(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

fs::path PhotoLibrary::defaultRoot() {
  if (const char* env = std::getenv("VORTANA_LIBRARY"); env != nullptr && *env != '\0') return env;
  if (std::ifstream chosen(chosenRootFile()); chosen) {
    std::string path;
    std::getline(chosen, path);
    if (!path.empty() && path.front() == '/') return path;
  }
  if (FILE* pipe = ::popen("xdg-user-dir PICTURES 2>/dev/null", "r")) {
    char line[4096] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    std::string path = read ? line : "";
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (!path.empty() && path.front() == '/') return path;
  }
  const char* home = std::getenv("HOME");
  return fs::path(home != nullptr ? home : ".") / "Pictures";
}

fs::path PhotoLibrary::defaultCatalogue(const fs::path& root) {
  fs::path data;
  if (const char* env = std::getenv("XDG_DATA_HOME"); env != nullptr && *env == '/') {
    data = env;
  } else {
    const char* home = std::getenv("HOME");
    data = fs::path(home != nullptr ? home : ".") / ".local" / "share";
  }
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const char c : fs::absolute(root).lexically_normal().string()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  char name[64];
  std::snprintf(name, sizeof name, "catalogue-%016llx.sqlite", static_cast<unsigned long long>(hash));
  return data / "vortana" / name;
}

PhotoLibrary::PhotoLibrary(fs::path root, sql::Database db)
    : root_(std::move(root)), db_(std::move(db)), queue_(std::make_unique<SerialQueue>("app.vortana.photos")) {}

PhotoLibrary::~PhotoLibrary() {
  watcher_.reset();
  queue_.reset();
}

void PhotoLibrary::startWatching() {
  if (watcher_) return;
  // Rescans run on the library's queue, in line with the program's changes.
  watcher_ = std::make_unique<FolderWatcher>(root_, [this] { queue_->async([this] { (void)rescan(); }); });
}

namespace {

// A catalogue that opens and passes SQLite's quick check. `damaged` tells a
// catalogue that is truly damaged (worth setting aside) from one that only
// could not be opened now: busy, unreadable, or missing its folder.
struct Opened {
  Result<sql::Database> db = Error{""};
  bool damaged = false;
};
Opened openHealthy(const fs::path& catalogue) {
  Opened opened;
  const auto isDamage = [](int code) { return (code & 0xFF) == SQLITE_CORRUPT || (code & 0xFF) == SQLITE_NOTADB; };
  int code = SQLITE_OK;
  auto db = sql::Database::open(catalogue, sql::Database::Mode::ReadWrite, &code);
  if (!db) {
    opened.damaged = isDamage(code);
    opened.db = db.error();
    return opened;
  }
  auto check = db->prepare("PRAGMA quick_check");
  if (!check) {
    opened.damaged = isDamage(sqlite3_extended_errcode(db->handle()));
    opened.db = check.error();
    return opened;
  }
  const bool row = check->step();
  if (!row || check->text(0) != "ok") {
    opened.damaged = row || isDamage(sqlite3_extended_errcode(db->handle()));
    opened.db = Error{catalogue.string() + ": " + (row ? "the catalogue is damaged" : db->lastError())};
    return opened;
  }
  (void)check->finish();
  opened.db = std::move(db);
  return opened;
}

// Renames a file to a name that must be new: 0, EEXIST when the name is
// taken, or another errno. A hard link where the file system has them, else
// a rename that refuses to replace.
int moveToNewName(const std::string& from, const std::string& to) {
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::access(to.c_str(), F_OK) == 0) return EEXIST;  // nothing better on this file system
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Sets a damaged catalogue aside under a name no earlier copy has, with
// its journal files, so nothing of it is ever overwritten or deleted.
Status setAside(const fs::path& catalogue) {
  const std::string stamp = catalogue.string() + ".damaged-" + std::to_string(std::time(nullptr));
  for (int n = 1; n < 1000; ++n) {
    const std::string aside = n == 1 ? stamp : stamp + "-" + std::to_string(n);
    const int placed = moveToNewName(catalogue.string(), aside);
    if (placed == EEXIST) continue;
    if (placed != 0)
      return Error{catalogue.string() + ": cannot set the damaged catalogue aside: " + std::strerror(placed)};
    for (const char* journal : {"-wal", "-shm"}) {
      const std::string from = catalogue.string() + journal;
      if (::access(from.c_str(), F_OK) == 0) (void)moveToNewName(from, aside + journal);
    }
    return success();
  }
  return Error{catalogue.string() + ": too many damaged copies set aside already"};
}

}  // namespace

Result<std::unique_ptr<PhotoLibrary>> PhotoLibrary::open(const fs::path& root, const fs::path& catalogue) {
  std::error_code ec;
  const fs::path folder = catalogue.has_parent_path() ? catalogue.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  // A catalogue this user may not change is opened for reading: the library
  // can be browsed as it was, and nothing is set aside or rebuilt.
  const bool exists = ::access(catalogue.c_str(), F_OK) == 0;
  if (!exists && ::access(folder.c_str(), W_OK) != 0)
    return Error{folder.string() + ": cannot make the catalogue there: " + std::strerror(errno)};
  if (exists && (::access(catalogue.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK) != 0)) {
    auto db = sql::Database::open(catalogue, sql::Database::Mode::ReadOnly);
    if (!db) return db.error();
    std::unique_ptr<PhotoLibrary> library(new PhotoLibrary(fs::absolute(root).lexically_normal(), std::move(*db)));
    library->catalogueReadOnly_ = true;
    const int version = library->db_.userVersion();
    if (version < 2 || version > kSchemaVersion)  // 2: the first whose rows this version reads
      return Error{catalogue.string() + ": the catalogue is read-only and " +
                   (version < 0 ? "cannot be read: " + library->db_.lastError()
                                : "was made by another version of Vortana (" + std::to_string(version) + ")")};
    if (Status reading = library->openReader(catalogue); !reading) return reading.error();
    return library;
  }
  Opened opened = openHealthy(catalogue);
  auto& db = opened.db;
  bool rebuilt = false;
  if (!db && !opened.damaged) return db.error();
  if (!db) {
    // A damaged catalogue is set aside (never deleted) and rebuilt from the
    // files; only album membership beyond folders is lost.
    if (Status aside = setAside(catalogue); !aside) return aside.error();
    db = sql::Database::open(catalogue);
    if (!db) return db.error();
    rebuilt = true;
  }
  std::unique_ptr<PhotoLibrary> library(new PhotoLibrary(fs::absolute(root).lexically_normal(), std::move(*db)));
  library->rebuilt_ = rebuilt;
  if (Status migrated = library->migrate(); !migrated) return migrated.error();
  if (Status reading = library->openReader(catalogue); !reading) return reading.error();
  const Access access = library->access();
  if (access == Access::ReadWrite || access == Access::ReadOnly) {
    if (Status scanned = library->rescan(); !scanned) return scanned.error();
  }
  return library;
}

// Fetches read through a connection of their own: a change waiting for
// another process's write lock (or holding its own) never holds up a fetch
// on the interface's thread, and each fetch sees what was committed.
Status PhotoLibrary::openReader(const fs::path& catalogue) {
  auto reader = sql::Database::open(catalogue, sql::Database::Mode::ReadOnly);
  if (!reader) return reader.error();
  reader_ = std::move(*reader);
  return success();
}

Status PhotoLibrary::migrate() {
  const std::lock_guard lock(dbMutex_);
  const auto check = [&](int version) -> std::optional<Status> {
    if (version < 0) return Status(Error{"catalogue: cannot read its version: " + db_.lastError()});
    if (version > kSchemaVersion)
      return Status(Error{"catalogue: made by a newer Vortana (version " + std::to_string(version) + ")"});
    if (version == kSchemaVersion) return success();
    return std::nullopt;
  };
  if (auto done = check(db_.userVersion())) return *done;
  // Read again as the one writer: another process may have made the schema
  // between the first look and the lock.
  sql::Transaction transaction(db_);
  if (Status s = transaction.begin(); !s) return s;
  const int version = db_.userVersion();
  if (auto done = check(version)) return *done;
  // Version 1: assets, collections (albums and folders) and membership.
  const char* schema = R"(
    CREATE TABLE assets(
      id TEXT PRIMARY KEY, file TEXT NOT NULL UNIQUE, created REAL NOT NULL, added REAL NOT NULL,
      width INTEGER NOT NULL, height INTEGER NOT NULL, media_type INTEGER NOT NULL, subtypes INTEGER NOT NULL,
      uti TEXT NOT NULL, favorite INTEGER NOT NULL DEFAULT 0, latitude REAL, longitude REAL,
      front INTEGER NOT NULL DEFAULT 0, depth INTEGER NOT NULL DEFAULT 0, screenshot INTEGER NOT NULL DEFAULT 0,
      mtime INTEGER NOT NULL, fingerprint TEXT NOT NULL);
    CREATE TABLE collections(
      id TEXT PRIMARY KEY, title TEXT NOT NULL, folder TEXT NOT NULL UNIQUE, kind INTEGER NOT NULL,
      seq INTEGER NOT NULL);
    CREATE TABLE membership(
      collection TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE,
      asset TEXT NOT NULL REFERENCES assets(id) ON DELETE CASCADE,
      added REAL NOT NULL, PRIMARY KEY(collection, asset));
    CREATE INDEX assets_created ON assets(created);)";
  if (version < 1)
    if (Status s = db_.exec(schema); !s) return s;
  // Version 2: a picture whose file is gone keeps its row for a while, with
  // the time it was found gone.
  if (version < 2)
    if (Status s = db_.exec("ALTER TABLE assets ADD COLUMN gone REAL"); !s) return s;
  // Version 3: what the catalogue remembers of the library folder itself
  // (the device it was last seen on).
  if (version < 3)
    if (Status s = db_.exec("CREATE TABLE library(key TEXT PRIMARY KEY, value)"); !s) return s;
  if (Status s = db_.setUserVersion(kSchemaVersion); !s) return s;
  return transaction.commit();
}

bool PhotoLibrary::isAnotherDevice(dev_t device) const {
  auto rows = db_.prepare(
      "SELECT value FROM library WHERE key = 'device' AND value != ?1 AND EXISTS(SELECT 1 FROM assets WHERE gone IS NULL)");
  return rows && rows->bind(1, static_cast<std::int64_t>(device)).step();
}

// One statement of its own on the connection (safe from any thread), without
// the connection's lock: a change that holds it asks this too.
bool PhotoLibrary::knowsPictures() const {
  auto rows = db_.prepare("SELECT EXISTS(SELECT 1 FROM assets) OR EXISTS(SELECT 1 FROM collections)");
  return rows && rows->step() && rows->integer(0) != 0;
}

PhotoLibrary::Access PhotoLibrary::access() const {
  std::error_code ec;
  struct stat info {};
  if (::stat(root_.c_str(), &info) != 0) {
    // A folder that was never there is a library still to make; one the
    // catalogue has pictures of is away.
    const bool missing = errno == ENOENT || errno == ENOTDIR;
    return missing && !knowsPictures() ? Access::NotCreated : Access::Unavailable;
  }
  if (!S_ISDIR(info.st_mode) || ::access(root_.c_str(), R_OK | X_OK) != 0) return Access::Unavailable;
  if (isAnotherDevice(info.st_dev) && fs::is_empty(root_, ec)) return Access::Unavailable;  // a disk not mounted
  if (catalogueReadOnly_ || ::access(root_.c_str(), W_OK) != 0) return Access::ReadOnly;
  return Access::ReadWrite;
}

AuthorizationStatus PhotoLibrary::authorizationStatus() const {
  switch (access()) {
    case Access::ReadWrite:
    case Access::ReadOnly: return AuthorizationStatus::Authorized;  // browsing; changes say why they cannot be made
    case Access::NotCreated: return AuthorizationStatus::NotDetermined;
    case Access::Unavailable: break;
  }
  // Out of reach: a library the catalogue knows is away (restricted, for
  // now); a folder that was never readable is denied.
  return knowsPictures() ? AuthorizationStatus::Restricted : AuthorizationStatus::Denied;
}

std::string PhotoLibrary::accessMessage() const {
  switch (access()) {
    case Access::ReadWrite: return {};
    case Access::NotCreated: return root_.string() + ": there is no library folder here yet";
    case Access::Unavailable: return unavailableMessage(root_);
    case Access::ReadOnly: break;
  }
  return catalogueReadOnly_ ? "the catalogue is read-only: the library can be browsed as it was, but nothing can be "
                              "added or changed"
                            : root_.string() + ": the library folder is read-only: it can be browsed, but nothing "
                                               "can be added to it";
}

Status PhotoLibrary::rescan() {
  std::set<std::string> changed;
  const int before = sqlite3_total_changes(db_.handle());
  Status status = scan(changed);
  // Observers hear only of scans that found something.
  if (status && sqlite3_total_changes(db_.handle()) != before) notify(changed);
  return status;
}

int PhotoLibrary::registerChangeObserver(Observer observer) {
  const std::lock_guard lock(observersMutex_);
  observers_[nextObserver_] = std::move(observer);
  return nextObserver_++;
}

void PhotoLibrary::unregisterChangeObserver(int token) {
  const std::lock_guard lock(observersMutex_);
  observers_.erase(token);
}

void PhotoLibrary::notify(const std::set<std::string>& changed) {
  std::vector<Observer> observers;
  {
    const std::lock_guard lock(observersMutex_);
    for (const auto& [token, observer] : observers_) observers.push_back(observer);
  }
  const LibraryChange change(changed);
  for (const Observer& observer : observers) observer(change);
}

Status PhotoLibrary::scan(std::set<std::string>& changed) {
  if (catalogueReadOnly_) return Error{accessMessage()};
  const std::lock_guard lock(dbMutex_);
  sql::Transaction transaction(db_);
  if (Status s = transaction.begin(); !s) return s;
  // The folders are looked at while this process is the catalogue's one
  // writer: no other add can land between the look and what is made of it.
  const LibraryWalk walk = walkLibrary(root_);
  // A root that is missing or cannot be read is unavailable, not empty:
  // nothing is forgotten because a disk is away.
  if (!sameRoot(root_, walk)) return Error{unavailableMessage(root_)};
  // An empty folder on another device than the library was seen on is the
  // mount point of a disk that is not mounted: away, not emptied.
  const bool empty = walk.files.empty() && walk.folders.empty() && walk.outOfReach.empty();
  if (empty && isAnotherDevice(walk.rootDevice)) return Error{unavailableMessage(root_)};
  const auto& files = walk.files;
  // Files a crash left behind: the hidden temporaries of adds that ended
  // unfinished (other processes may be adding now: theirs stay).
  for (const fs::path& file : walk.incoming)
    if (isLeftoverIncoming(file)) ::unlink(file.c_str());
  const double now = secondsOf(std::chrono::system_clock::now());

  // Known assets: unchanged, changed, or gone (perhaps renamed). Pictures
  // gone earlier are still known, for a while, so that they come back as
  // themselves.
  struct Known {
    std::string id, fingerprint;
    std::int64_t mtime;
    double created;
    bool gone;
  };
  std::map<std::string, Known> known;
  {
    auto rows = db_.prepare("SELECT id, file, mtime, fingerprint, created, gone IS NOT NULL FROM assets");
    if (!rows) return rows.error();
    while (rows->step())
      known[rows->text(1)] = {rows->text(0), rows->text(3), rows->integer(2), rows->real(4), rows->integer(5) != 0};
    if (Status s = rows->finish(); !s) return s;
  }
  // Known pictures whose files are not where they were, by fingerprint (two
  // byte-identical files share one). Files out of reach are not gone.
  std::map<std::string, std::vector<std::string>> goneByFingerprint;
  std::map<std::string, bool> wasGone;  // id → it was already a tombstone
  for (const auto& [file, row] : known) {
    if (files.count(file) != 0 || walk.isOutOfReach(file)) continue;
    goneByFingerprint[row.fingerprint].push_back(row.id);
    wasGone[row.id] = row.gone;
  }

  auto insert = db_.prepare(
      "INSERT INTO assets(id, file, created, added, width, height, media_type, subtypes, uti, front, depth, "
      "screenshot, mtime, fingerprint) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?14, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  auto update = db_.prepare(
      "UPDATE assets SET file = ?2, width = ?3, height = ?4, subtypes = ?5, uti = ?6, front = ?7, depth = ?8, "
      "mtime = ?9, fingerprint = ?10, created = ?11, gone = NULL WHERE id = ?1");
  auto revive = db_.prepare("UPDATE assets SET gone = NULL WHERE id = ?1");
  if (!insert) return insert.error();
  if (!update) return update.error();
  if (!revive) return revive.error();

  for (const auto& [file, entry] : files) {
    const auto it = known.find(file);
    if (it != known.end() && it->second.mtime == entry.mtime) {  // unchanged
      if (it->second.gone) {  // back where it was
        changed.insert(it->second.id);
        revive->bind(1, it->second.id);
        revive->step();
        if (Status s = revive->finish(); !s) return s;
      }
      continue;
    }
    const fs::path path = root_ / file;
    auto info = probeMedia(path);
    if (!info) continue;  // not a picture we can read: leave it alone
    const std::string print = fingerprint(path, entry.size);
    const int subtypes = info->height > 0 && info->width >= 2 * info->height ? kMediaSubtypePanorama : 0;
    double created = info->captureDate ? secondsOf(*info->captureDate) : static_cast<double>(entry.mtime) / 1e9;
    std::string id;
    if (it != known.end()) {
      id = it->second.id;  // edited in place
      // An edit does not make a picture new: without a capture date it
      // keeps the creation date it had (and its place in the library).
      if (!info->captureDate) created = it->second.created;
    } else if (auto moved = goneByFingerprint.find(print); moved != goneByFingerprint.end()) {
      // Renamed, moved, or back after being away: the same identifier.
      id = moved->second.back();
      moved->second.pop_back();
      if (moved->second.empty()) goneByFingerprint.erase(moved);
      wasGone.erase(id);
    }
    if (!id.empty()) {
      changed.insert(id);
      update->bind(1, id).bind(2, file).bind(3, std::int64_t{info->width}).bind(4, std::int64_t{info->height})
          .bind(5, std::int64_t{subtypes}).bind(6, info->uniformTypeIdentifier)
          .bind(7, std::int64_t{info->frontCamera}).bind(8, std::int64_t{info->depthMap})
          .bind(9, entry.mtime).bind(10, print).bind(11, created);
      update->step();
      if (Status s = update->finish(); !s) return s;
    } else {
      insert->bind(1, newIdentifier()).bind(2, file).bind(3, created).bind(4, now)
          .bind(5, std::int64_t{info->width}).bind(6, std::int64_t{info->height}).bind(7, std::int64_t{subtypes})
          .bind(8, info->uniformTypeIdentifier).bind(9, std::int64_t{info->frontCamera})
          .bind(10, std::int64_t{info->depthMap}).bind(11, std::int64_t{looksLikeScreenshot(file)})
          .bind(12, entry.mtime).bind(13, print).bind(14, std::int64_t{info->mediaType});
      insert->step();
      if (Status s = insert->finish(); !s) return s;
    }
  }
  // Files that are gone and were not renamed: remembered as gone (their
  // identifier, fingerprint, favourite and date added) for a grace period,
  // then forgotten.
  auto markGone = db_.prepare("UPDATE assets SET gone = ?2 WHERE id = ?1");
  if (!markGone) return markGone.error();
  for (const auto& [id, already] : wasGone) {
    if (already) continue;
    changed.insert(id);
    markGone->bind(1, id).bind(2, now);
    markGone->step();
    if (Status s = markGone->finish(); !s) return s;
  }
  auto forget = db_.prepare("DELETE FROM assets WHERE gone IS NOT NULL AND gone < ?1");
  if (!forget) return forget.error();
  forget->bind(1, now - kTombstoneSeconds);
  forget->step();
  if (Status s = forget->finish(); !s) return s;

  // Folders: albums (pictures or nothing) and folders of albums.
  std::map<std::string, std::string> knownFolders;  // folder → id
  {
    auto rows = db_.prepare("SELECT id, folder FROM collections");
    if (!rows) return rows.error();
    while (rows->step()) knownFolders[rows->text(1)] = rows->text(0);
    if (Status s = rows->finish(); !s) return s;
  }
  auto removeFolder = db_.prepare("DELETE FROM collections WHERE id = ?1");
  if (!removeFolder) return removeFolder.error();
  for (const auto& [folder, id] : knownFolders) {
    if (walk.folders.count(folder) != 0 || walk.isOutOfReach(folder)) continue;
    removeFolder->bind(1, id);
    removeFolder->step();
    if (Status s = removeFolder->finish(); !s) return s;
  }
  auto updateFolder = db_.prepare("UPDATE collections SET kind = ?3 WHERE folder = ?2 AND kind != ?3");
  auto insertFolder = db_.prepare(
      "INSERT INTO collections(id, folder, title, kind, seq) VALUES(?1, ?2, ?4, ?3, "
      "(SELECT IFNULL(MAX(seq), 0) + 1 FROM collections))");
  if (!updateFolder) return updateFolder.error();
  if (!insertFolder) return insertFolder.error();
  for (const std::string& folder : walk.folders) {
    const int kind = walk.foldersWithFolders.count(folder) != 0 ? static_cast<int>(CollectionType::Folder)
                                                            : static_cast<int>(CollectionType::Album);
    auto& upsert = knownFolders.count(folder) != 0 ? updateFolder : insertFolder;
    upsert->bind(1, newIdentifier()).bind(2, folder).bind(3, std::int64_t{kind})
        .bind(4, fs::path(folder).filename().string());
    upsert->step();
    if (Status s = upsert->finish(); !s) return s;
  }
  auto device = db_.prepare("INSERT OR REPLACE INTO library(key, value) VALUES('device', ?1)");
  if (!device) return device.error();
  device->bind(1, static_cast<std::int64_t>(walk.rootDevice));
  device->step();
  if (Status s = device->finish(); !s) return s;
  return transaction.commit();
}

FetchResult<Asset> PhotoLibrary::queryAssets(const std::string& where, const std::string& order,
                                             const std::vector<std::string>& values) const {
  const std::lock_guard lock(readerMutex_);
  std::vector<Asset> assets;
  auto rows = reader_.prepare(
      "SELECT id, file, created, added, width, height, media_type, subtypes, uti, favorite, latitude, longitude "
      "FROM assets WHERE gone IS NULL AND (" + where + ") ORDER BY " + order);
  if (!rows) return {};
  for (std::size_t i = 0; i < values.size(); ++i) rows->bind(static_cast<int>(i + 1), values[i]);
  while (rows->step()) {
    Asset a;
    a.localIdentifier = rows->text(0);
    a.file = rows->text(1);
    a.creationDate = dateOf(rows->real(2));
    a.dateAdded = dateOf(rows->real(3));
    a.pixelWidth = static_cast<int>(rows->integer(4));
    a.pixelHeight = static_cast<int>(rows->integer(5));
    a.mediaType = static_cast<MediaType>(rows->integer(6));
    a.mediaSubtypes = static_cast<int>(rows->integer(7));
    a.uniformTypeIdentifier = rows->text(8);
    a.favorite = rows->integer(9) != 0;
    if (!rows->isNull(10)) a.location = Location{rows->real(10), rows->real(11)};
    assets.push_back(std::move(a));
  }
  (void)rows->finish();
  return FetchResult<Asset>(std::move(assets), [this, where, order, values] { return queryAssets(where, order, values); });
}

FetchResult<Collection> PhotoLibrary::fetchAssetCollections(CollectionType type, CollectionSubtype subtype) const {
  std::vector<Collection> out;
  if (type == CollectionType::SmartAlbum) {
    for (const CollectionSubtype s : kSmartSubtypes) {
      if (subtype != CollectionSubtype::Any && subtype != s) continue;
      out.push_back({"smart-" + std::to_string(static_cast<int>(s)), localizedTitle(s), CollectionType::SmartAlbum, s, {}});
    }
    return FetchResult<Collection>(std::move(out));
  }
  std::unique_lock lock(readerMutex_);
  auto rows = reader_.prepare("SELECT id, title, folder FROM collections WHERE kind = ?1 ORDER BY seq");
  if (!rows) return {};
  rows->bind(1, std::int64_t{static_cast<int>(type)});
  while (rows->step())
    out.push_back({rows->text(0), rows->text(1), type, CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  lock.unlock();
  return FetchResult<Collection>(std::move(out), [this, type, subtype] { return fetchAssetCollections(type, subtype); });
}

FetchResult<Collection> PhotoLibrary::fetchTopLevelUserCollections(bool sortByTitle) const {
  std::unique_lock lock(readerMutex_);
  std::vector<Collection> out;
  auto rows = reader_.prepare(std::string("SELECT id, title, folder, kind FROM collections WHERE instr(folder, '/') = 0 ORDER BY ") +
                          (sortByTitle ? "title COLLATE NOCASE, title, seq" : "seq"));
  if (!rows) return {};
  while (rows->step())
    out.push_back({rows->text(0), rows->text(1), static_cast<CollectionType>(rows->integer(3)),
                   CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  lock.unlock();
  return FetchResult<Collection>(std::move(out), [this, sortByTitle] { return fetchTopLevelUserCollections(sortByTitle); });
}

FetchResult<Collection> PhotoLibrary::fetchAlbumsWithTitle(const std::string& title) const {
  const std::lock_guard lock(readerMutex_);
  std::vector<Collection> out;
  auto rows = reader_.prepare("SELECT id, title, folder FROM collections WHERE kind = 1 AND title = ?1 ORDER BY seq");
  if (!rows) return {};
  rows->bind(1, title);
  while (rows->step())
    out.push_back({rows->text(0), rows->text(1), CollectionType::Album, CollectionSubtype::AlbumRegular, rows->text(2)});
  (void)rows->finish();
  return FetchResult<Collection>(std::move(out));
}

FetchResult<Asset> PhotoLibrary::fetchAssets(const Collection& collection, std::optional<MediaType> mediaType) const {
  const std::string media = mediaType ? " AND media_type = " + std::to_string(static_cast<int>(*mediaType)) : "";
  if (collection.type == CollectionType::SmartAlbum) {
    const double now = secondsOf(std::chrono::system_clock::now());
    return queryAssets("(" + smartCondition(collection.subtype, now) + ")" + media, "created, id", {});
  }
  if (collection.type == CollectionType::Folder) return {};
  // The album's own folder, plus the assets filed into it from elsewhere.
  // The folder is compared byte for byte: "Vortana" and "vortana" are two
  // albums, and no character of a folder name is a wildcard.
  return queryAssets("((substr(file, 1, length(?1) + 1) = ?1 || '/' AND instr(substr(file, length(?1) + 2), '/') = 0) "
                     "OR id IN (SELECT asset FROM membership WHERE collection = ?2))" + media,
                     "added, file", {collection.folder, collection.localIdentifier});
}

FetchResult<Asset> PhotoLibrary::fetchAssets(const std::vector<std::string>& ids) const {
  std::vector<Asset> out;
  for (const std::string& id : ids) {
    auto one = queryAssets("id = ?1", "id", {id});
    if (one.firstObject() != nullptr) out.push_back(*one.firstObject());
  }
  return FetchResult<Asset>(std::move(out));
}

void PhotoLibrary::performChanges(std::function<void(ChangeRequests&)> block, Completion completion) {
  queue_->async([this, block = std::move(block), completion = std::move(completion)] {
    ChangeRequests requests;
    block(requests);
    std::set<std::string> changed;
    Status status = apply(requests, changed);
    if (status) notify(changed);
    if (completion) completion(status.ok(), status.ok() ? std::nullopt : std::optional<Error>(status.error()));
  });
}

Status PhotoLibrary::performChangesAndWait(std::function<void(ChangeRequests&)> block) {
  std::promise<Status> outcome;
  performChanges(std::move(block), [&](bool ok, std::optional<Error> error) {
    outcome.set_value(ok ? success() : Status(*error));
  });
  return outcome.get_future().get();
}

Status PhotoLibrary::apply(ChangeRequests& requests, std::set<std::string>& changed) {
  // Files made or moved by this change, undone if it fails.
  std::vector<fs::path> created;
  std::vector<std::pair<fs::path, fs::path>> moved;  // from, to
  // Last first: pictures moved into a new album go back before its folder goes.
  const auto undo = [&] {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) (void)moveToFolder(it->second, it->first.parent_path());
    std::error_code ec;
    for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, ec);  // a file, or an empty folder
  };
  if (catalogueReadOnly_) return Error{accessMessage()};
  const std::lock_guard lock(dbMutex_);
  sql::Transaction transaction(db_);
  if (Status s = transaction.begin(); !s) return s;
  const double now = secondsOf(std::chrono::system_clock::now());
  const auto reserved = [&](const fs::path& file) {
    auto row = db_.prepare("SELECT 1 FROM assets WHERE file = ?1");
    return row && row->bind(1, file.lexically_relative(root_).string()).step();
  };
  // Changes that make or move files need a library folder that takes them.
  const auto folderTakesFiles = [&]() -> Status {
    const Access state = access();
    if (state == Access::ReadWrite) return success();
    return Error{state == Access::NotCreated ? root_.string() + ": there is no library folder here" : accessMessage()};
  };

  const auto insertAsset = [&](const std::string& id, const fs::path& file) -> Status {
    auto info = probeMedia(file);
    if (!info) return info.error();
    const std::string relative = file.lexically_relative(root_).string();
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    auto insert = db_.prepare(
        "INSERT INTO assets(id, file, created, added, width, height, media_type, subtypes, uti, front, depth, "
        "screenshot, mtime, fingerprint) VALUES(?1, ?2, ?3, ?12, ?4, ?5, ?13, ?6, ?7, ?8, ?9, 0, ?10, ?11)");
    if (!insert) return insert.error();
    const int subtypes = info->height > 0 && info->width >= 2 * info->height ? kMediaSubtypePanorama : 0;
    // Dated like any picture the scan finds: its capture date, else now.
    const double capture = info->captureDate ? secondsOf(*info->captureDate) : now;
    insert->bind(1, id).bind(2, relative).bind(3, capture).bind(12, now).bind(13, std::int64_t{info->mediaType}).bind(4, std::int64_t{info->width})
        .bind(5, std::int64_t{info->height}).bind(6, std::int64_t{subtypes}).bind(7, info->uniformTypeIdentifier)
        .bind(8, std::int64_t{info->frontCamera}).bind(9, std::int64_t{info->depthMap})
        .bind(10, modificationTime(file)).bind(11, fingerprint(file, size));
    insert->step();
    return insert->finish();
  };
  const auto simpleUpdate = [&](const std::string& sql, const std::string& id, auto bindValues) -> Status {
    auto statement = db_.prepare(sql);
    if (!statement) return statement.error();
    statement->bind(1, id);
    bindValues(*statement);
    statement->step();
    if (Status s = statement->finish(); !s) return s;
    if (sqlite3_changes(db_.handle()) == 0) return Error{"no such object: " + id};
    return success();
  };

  // Album requests answered by an album that already had the title.
  std::map<std::string, std::string> albums;  // requested identifier → the album's
  for (const auto& op : requests.operations_) {
    using Kind = ChangeRequests::Operation::Kind;
    Status status = success();
    switch (op->kind) {
      case Kind::AssetFromImage:
      case Kind::AssetFromFile: {
        if (status = folderTakesFiles(); !status) break;
        // A name asked for is taken only as one plain, visible file name.
        const bool named = !op->name.empty() && op->name.front() != '.' && op->name.find('/') == std::string::npos;
        const std::string stem = named ? op->name
                                 : op->kind == Kind::AssetFromImage ? std::string("Vortana")
                                                                    : op->file.stem().string();
        const std::string extension = op->kind == Kind::AssetFromImage ? std::string(".jpg") : op->file.extension().string();
        Result<fs::path> file =
            op->refused ? Result<fs::path>(*op->refused) : writeNewFile(root_, stem, extension, op->bytes, reserved);
        if (!file) {
          status = file.error();
          break;
        }
        created.push_back(*file);
        status = insertAsset(op->identifier, *file);
        break;
      }
      case Kind::Album: {
        // Asking for an album that exists (perhaps made by another process
        // a moment ago) gives that album: one title, one folder.
        auto existing = db_.prepare("SELECT id FROM collections WHERE kind = 1 AND title = ?1 ORDER BY seq LIMIT 1");
        if (!existing) {
          status = existing.error();
          break;
        }
        existing->bind(1, op->title);
        if (existing->step()) {
          albums[op->identifier] = existing->text(0);
          status = existing->finish();
          break;
        }
        if (status = existing->finish(); !status) break;
        if (status = folderTakesFiles(); !status) break;
        // The album is a folder at the root named by its title (a free name
        // when a file already has it); the title is kept as given.
        std::string name = op->title;
        for (char& c : name)
          if (c == '/' || c == '\0') c = '_';
        if (name.empty() || name == "." || name == "..") name = "Album";
        fs::path folder = root_ / name;
        for (int n = 2; fs::exists(folder); ++n) folder = root_ / (name + " " + std::to_string(n));
        std::error_code ec;
        if (!fs::create_directory(folder, ec)) {
          status = Error{folder.string() + ": cannot create the album folder: " + ec.message()};
          break;
        }
        created.push_back(folder);
        auto insert = db_.prepare(
            "INSERT INTO collections(id, folder, title, kind, seq) VALUES(?1, ?2, ?3, 1, "
            "(SELECT IFNULL(MAX(seq), 0) + 1 FROM collections))");
        if (!insert) {
          status = insert.error();
          break;
        }
        insert->bind(1, op->identifier).bind(2, folder.lexically_relative(root_).string()).bind(3, op->title);
        insert->step();
        status = insert->finish();
        break;
      }
      case Kind::AddAssets: {
        const auto resolved = albums.find(op->identifier);
        const std::string albumId = resolved != albums.end() ? resolved->second : op->identifier;
        auto album = db_.prepare("SELECT folder FROM collections WHERE id = ?1 AND kind = 1");
        if (!album) {
          status = album.error();
          break;
        }
        album->bind(1, albumId);
        if (!album->step()) {
          status = Error{"no such album: " + op->identifier};
          break;
        }
        const fs::path folder = root_ / album->text(0);
        (void)album->finish();
        for (const std::string& assetId : op->assets) {
          auto asset = db_.prepare("SELECT file FROM assets WHERE id = ?1 AND gone IS NULL");
          if (!asset) {
            status = asset.error();
            break;
          }
          asset->bind(1, assetId);
          if (!asset->step()) {
            status = Error{"no such asset: " + assetId};
            break;
          }
          const fs::path file = root_ / asset->text(0);
          (void)asset->finish();
          if (file.parent_path() == folder) continue;  // already in its own folder
          if (file.parent_path() == root_) {
            // An asset loose at the root moves into the album's folder, so
            // the album is a folder any program can open.
            if (status = folderTakesFiles(); !status) break;
            auto target = moveToFolder(file, folder, reserved);
            if (!target) {
              status = target.error();
              break;
            }
            moved.emplace_back(file, *target);
            changed.insert(assetId);
            status = simpleUpdate("UPDATE assets SET file = ?2, mtime = ?3 WHERE id = ?1", assetId, [&](sql::Statement& s) {
              s.bind(2, target->lexically_relative(root_).string()).bind(3, modificationTime(*target));
            });
          } else {
            auto member = db_.prepare("INSERT OR IGNORE INTO membership(collection, asset, added) VALUES(?1, ?2, ?3)");
            if (!member) {
              status = member.error();
              break;
            }
            member->bind(1, albumId).bind(2, assetId).bind(3, now);
            member->step();
            status = member->finish();
          }
          if (!status) break;
        }
        break;
      }
      case Kind::Location:
        changed.insert(op->identifier);
        status = simpleUpdate("UPDATE assets SET latitude = ?2, longitude = ?3 WHERE id = ?1 AND gone IS NULL", op->identifier,
                              [&](sql::Statement& s) { s.bind(2, op->location.latitude).bind(3, op->location.longitude); });
        break;
      case Kind::CreationDate:
        changed.insert(op->identifier);
        status = simpleUpdate("UPDATE assets SET created = ?2 WHERE id = ?1 AND gone IS NULL", op->identifier,
                              [&](sql::Statement& s) { s.bind(2, secondsOf(op->date)); });
        break;
      case Kind::Favorite:
        changed.insert(op->identifier);
        status = simpleUpdate("UPDATE assets SET favorite = ?2 WHERE id = ?1 AND gone IS NULL", op->identifier,
                              [&](sql::Statement& s) { s.bind(2, std::int64_t{op->flag}); });
        break;
    }
    if (!status) {
      undo();
      return status;
    }
  }
  if (Status committed = transaction.commit(); !committed) {
    undo();
    return committed;
  }
  return success();
}

}  // namespace vortana::photos
