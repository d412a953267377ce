// A thin, safe layer over SQLite: prepared statements with bound values,
// one transaction per logical change, every error returned.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Result.h"

namespace vortana::sql {

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(Statement&& other) noexcept : statement_(other.statement_) { other.statement_ = nullptr; }
  Statement& operator=(Statement&& other) noexcept {
    std::swap(statement_, other.statement_);
    return *this;
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::string_view value);
  Statement& bindNull(int index);

  // True while a row is available; an error ends the rows and is kept.
  bool step();
  Status finish();  // the error of the last step, if any; resets for reuse
  void reset();

  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  double real(int column) const { return sqlite3_column_double(statement_, column); }
  std::string text(int column) const;
  bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  sqlite3_stmt* statement_ = nullptr;
  int lastCode_ = SQLITE_OK;
  std::string lastError_;
};

class Database {
 public:
  Database() = default;
  ~Database();
  Database(Database&& other) noexcept : db_(other.db_) { other.db_ = nullptr; }
  Database& operator=(Database&& other) noexcept {
    std::swap(db_, other.db_);
    return *this;
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  enum class Mode { ReadWrite, ReadOnly };
  // Opens the file in WAL mode with a busy timeout: for reading and writing
  // (creating it), or for reading only. `code`, when given, receives
  // SQLite's extended result code of a failure.
  static Result<Database> open(const std::filesystem::path& file, Mode mode = Mode::ReadWrite, int* code = nullptr);

  Status exec(const std::string& sql);
  Result<Statement> prepare(const std::string& sql);
  std::string lastError() const;
  sqlite3* handle() const { return db_; }

  // user_version, the schema version.
  int userVersion();
  Status setUserVersion(int version);

 private:
  sqlite3* db_ = nullptr;
};

// A transaction that rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Status begin();
  Status commit();

 private:
  Database& db_;
  bool open_ = false;
};

}  // namespace vortana::sql
