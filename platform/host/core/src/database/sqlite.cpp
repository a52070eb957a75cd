#include "database/sqlite.h"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <exception>
#include <utility>

namespace bncore {

namespace {

// SQLite's words for a database that needs a change before it can be read say that a read-only
// database can't be written, as if the reader had tried: this says what happened instead, or
// nothing for other failures.
std::string plain_reason(sqlite3* db) {
  const char* file = sqlite3_db_filename(db, "main");
  const std::string path = file ? file : "";
  switch (sqlite3_extended_errcode(db)) {
    case SQLITE_READONLY_ROLLBACK:
      return fmt::format(
          "a program stopped while it was changing the database, and its journal '{}-journal' still holds the "
          "unfinished change; databases are only read here, and reading would first need that change rolled "
          "back: open the database once with a program that may write it (such as sqlite3) to do so",
          path);
    case SQLITE_READONLY_RECOVERY:
      return fmt::format(
          "a program stopped while it was changing the database, and its write-ahead log '{}-wal' must be "
          "recovered first; databases are only read here: open the database once with a program that may write "
          "it (such as sqlite3) to do so",
          path);
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_DIRECTORY:
      return "the database keeps a write-ahead log, which can't be read without creating files beside it, and "
             "its folder can't be written";
    default: return {};
  }
}

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  if (!db) throw DatabaseError{fmt::format("{}: out of memory", what)};
  std::string plain = plain_reason(db);
  throw DatabaseError{plain.empty() ? fmt::format("{}: {}", what, sqlite3_errmsg(db)) : std::move(plain)};
}

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SqliteConnection::SqliteConnection(const std::string& path, bool writable, int time_limit_seconds) {
  const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError{fmt::format("can't open '{}': {}", path, message)};
  }
  sqlite3_extended_result_codes(db_, 1);
  if (!writable) {
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    deadline_ = now_ms() + int64_t{time_limit_seconds} * 1000;
    sqlite3_progress_handler(
        db_, 10000, [](void* ctxt) { return now_ms() > *static_cast<int64_t*>(ctxt) ? 1 : 0; }, &deadline_);
  }
}

SqliteConnection::~SqliteConnection() {
  if (db_) sqlite3_close_v2(db_);
}

void SqliteConnection::close() {
  if (!db_) return;
  if (sqlite3_close(db_) != SQLITE_OK) fail(db_, "closing the database");
  db_ = nullptr;
}

void SqliteConnection::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw DatabaseError{text};
  }
}

SqliteStatement SqliteConnection::prepare(const char* sql) { return SqliteStatement(*this, sql); }

std::string SqliteConnection::current_row() const { return current_ ? current_->row_text() : failed_row_; }

std::string SqliteStatement::row_text() const {
  const char* table = stmt_ ? sqlite3_column_table_name(stmt_, 0) : nullptr;
  return table ? fmt::format("table '{}', row {}", table, row_) : std::string();
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql)
    : connection_(&connection), db_(connection.db_) {
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db_, "preparing a query");
}

SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : connection_(o.connection_), db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), row_(o.row_) {
  if (connection_->current_ == &o) connection_->current_ = this;
}

SqliteStatement::~SqliteStatement() {
  if (connection_->current_ == this) {
    // A failure while its row was read: the message is made after the statement is gone.
    if (std::uncaught_exceptions() > 0) connection_->failed_row_ = row_text();
    connection_->current_ = nullptr;
  }
  if (stmt_) sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "binding a value");
  return *this;
}

// SQLite integers are signed 64-bit: addresses keep their bits.
SqliteStatement& SqliteStatement::bind_u64(int index, uint64_t value) {
  int64_t v;
  std::memcpy(&v, &value, sizeof v);
  return bind(index, v);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail(db_, "binding a text");
  return *this;
}

SqliteStatement& SqliteStatement::bind_blob(int index, const void* data, size_t size) {
  static const uint8_t empty = 0;
  if (sqlite3_bind_blob64(stmt_, index, size ? data : &empty, size, SQLITE_TRANSIENT) != SQLITE_OK)
    fail(db_, "binding a blob");
  return *this;
}

SqliteStatement& SqliteStatement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK) fail(db_, "binding a null");
  return *this;
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) {
    ++row_;
    connection_->current_ = this;
    return true;
  }
  if (connection_->current_ == this) connection_->current_ = nullptr;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "running a query");
}

void SqliteStatement::run() {
  while (step()) {
  }
  reset();
}

void SqliteStatement::reset() {
  if (connection_->current_ == this) connection_->current_ = nullptr;
  row_ = 0;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

bool SqliteStatement::is_integer(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_INTEGER;
}

int64_t SqliteStatement::i64(int column) const {
  if (sqlite3_column_type(stmt_, column) != SQLITE_INTEGER)
    throw DatabaseError{fmt::format("column {} of '{}' is not an integer", column, sqlite3_sql(stmt_))};
  return sqlite3_column_int64(stmt_, column);
}

uint64_t SqliteStatement::u64(int column) const {
  const int64_t v = i64(column);
  uint64_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

std::string SqliteStatement::text(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB)
    throw DatabaseError{fmt::format("column {} of '{}' is not a text", column, sqlite3_sql(stmt_))};
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p && n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::vector<uint8_t> SqliteStatement::blob(int column) const {
  const std::span<const uint8_t> b = bytes(column);
  return std::vector<uint8_t>(b.begin(), b.end());
}

std::span<const uint8_t> SqliteStatement::bytes(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_BLOB && type != SQLITE_TEXT)
    throw DatabaseError{fmt::format("column {} of '{}' is not a blob", column, sqlite3_sql(stmt_))};
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  if (!p || n <= 0) return {};
  return {p, static_cast<size_t>(n)};
}

}  // namespace bncore
