#include "platform/photos/Sqlite.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace vortana::sql {

Statement& Statement::bind(int index, std::int64_t value) {
  sqlite3_bind_int64(statement_, index, value);
  return *this;
}
Statement& Statement::bind(int index, double value) {
  sqlite3_bind_double(statement_, index, value);
  return *this;
}
Statement& Statement::bind(int index, std::string_view value) {
  sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  return *this;
}
Statement& Statement::bindNull(int index) {
  sqlite3_bind_null(statement_, index);
  return *this;
}

bool Statement::step() {
  lastCode_ = sqlite3_step(statement_);
  if (lastCode_ == SQLITE_ROW) return true;
  if (lastCode_ != SQLITE_DONE) lastError_ = sqlite3_errmsg(sqlite3_db_handle(statement_));
  return false;
}

Status Statement::finish() {
  const int code = lastCode_;
  const std::string error = lastError_;
  reset();
  if (code != SQLITE_DONE && code != SQLITE_ROW && code != SQLITE_OK) return Error{"catalogue: " + error};
  return success();
}

void Statement::reset() {
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  lastCode_ = SQLITE_OK;
  lastError_.clear();
}

std::string Statement::text(int column) const {
  const auto* p = sqlite3_column_text(statement_, column);
  return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p));
}

Database::~Database() { sqlite3_close_v2(db_); }

Result<Database> Database::open(const std::filesystem::path& file, Mode mode, int* code) {
  Database db;
  const auto failed = [&](const std::string& what) {
    if (code != nullptr) *code = db.db_ != nullptr ? sqlite3_extended_errcode(db.db_) : SQLITE_CANTOPEN;
    return Error{file.string() + ": " + what + ": " + db.lastError()};
  };
  const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                    SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db.db_, flags, nullptr) != SQLITE_OK) return failed("cannot open the catalogue");
  // Other processes may hold the catalogue's write lock for a while (a scan
  // of a large library): wait for them rather than fail.
  sqlite3_busy_timeout(db.db_, 60000);
  if (mode == Mode::ReadOnly) {
    // A catalogue in WAL mode needs its shared-memory file, which a folder
    // we may not write cannot take: then it is read as a file nobody
    // changes, which for this user it is.
    if (db.userVersion() >= 0) return db;
    sqlite3_close_v2(db.db_);
    db.db_ = nullptr;
    std::string uri = "file:";
    for (const char c : file.string()) {
      if (c == '%' || c == '?' || c == '#') {
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
        uri += escaped;
      } else {
        uri += c;
      }
    }
    uri += "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db.db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK ||
        db.userVersion() < 0)
      return failed("cannot read the catalogue");
    return db;
  }
  // Switching a new catalogue to WAL needs the only lock on it. Processes
  // opening it at once can meet so that SQLite answers "locked" at once,
  // without waiting (it would deadlock otherwise): try again, a few
  // milliseconds apart, for as long as the busy timeout.
  for (int attempt = 0;; ++attempt) {
    if (db.exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;")) break;
    const int busy = sqlite3_errcode(db.db_);
    if ((busy != SQLITE_BUSY && busy != SQLITE_LOCKED) || attempt >= 6000) return failed("cannot open the catalogue");
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt % 7));
  }
  return db;
}

Status Database::exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    return Error{"catalogue: " + error};
  }
  return success();
}

Result<Statement> Database::prepare(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    return Error{"catalogue: " + lastError()};
  return Statement(statement);
}

std::string Database::lastError() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "no database"; }

int Database::userVersion() {
  auto statement = prepare("PRAGMA user_version");
  if (!statement || !statement->step()) return -1;
  return static_cast<int>(statement->integer(0));
}

Status Database::setUserVersion(int version) { return exec("PRAGMA user_version = " + std::to_string(version)); }

Transaction::Transaction(Database& db) : db_(db) {}

Transaction::~Transaction() {
  if (open_) (void)db_.exec("ROLLBACK");
}

Status Transaction::begin() {
  Status status = db_.exec("BEGIN IMMEDIATE");
  open_ = status.ok();
  return status;
}

Status Transaction::commit() {
  Status status = db_.exec("COMMIT");
  if (status) open_ = false;
  return status;
}

}  // namespace vortana::sql
