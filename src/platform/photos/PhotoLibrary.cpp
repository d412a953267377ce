// The library itself: where it lives (the root, the chosen folder, the catalogue),
// opening the catalogue (healthy, damaged and set aside, read-only), its schema,
// whether it is within reach, and its observers.
#include "platform/photos/PhotoLibrary.h"

#include "platform/photos/PhotoLibraryParts.h"

namespace vortana::photos {
using namespace detail;

// ---- the library --------------------------------------------------------------

namespace {

// Where the chosen library folder is remembered: one line, the path.
fs::path chosenRootFile() { return UserDefaults::standardPath().parent_path() / "library-root"; }

}  // namespace

Status PhotoLibrary::setChosenRoot(const fs::path& root) {
  const std::string text = fs::absolute(root).lexically_normal().string() + "\n";
  std::error_code ec;
  fs::create_directories(chosenRootFile().parent_path(), ec);
  return writeFileAtomically(chosenRootFile(),
                             std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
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
      "SELECT value FROM library WHERE key = 'device' AND value != ?1 AND EXISTS(SELECT 1 FROM assets WHERE gone IS "
      "NULL)");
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
    case Access::ReadOnly:
      return AuthorizationStatus::Authorized;  // browsing; changes say why they cannot be made
    case Access::NotCreated:
      return AuthorizationStatus::NotDetermined;
    case Access::Unavailable:
      break;
  }
  // Out of reach: a library the catalogue knows is away (restricted, for
  // now); a folder that was never readable is denied.
  return knowsPictures() ? AuthorizationStatus::Restricted : AuthorizationStatus::Denied;
}

std::string PhotoLibrary::accessMessage() const {
  switch (access()) {
    case Access::ReadWrite:
      return {};
    case Access::NotCreated:
      return root_.string() + ": there is no library folder here yet";
    case Access::Unavailable:
      return unavailableMessage(root_);
    case Access::ReadOnly:
      break;
  }
  return catalogueReadOnly_ ? "the catalogue is read-only: the library can be browsed as it was, but nothing can be "
                              "added or changed"
                            : root_.string() +
                                  ": the library folder is read-only: it can be browsed, but nothing "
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

}  // namespace vortana::photos
