#include "database/sqlite.h"

#include <fmt/format.h>

#include <chrono>
#include <cstring>
#include <utility>

namespace bncore {

namespace {

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw DatabaseError{fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory")};
}

}  // namespace

namespace {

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

SqliteStatement SqliteConnection::prepare(const char* sql) { return SqliteStatement(db_, sql); }

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db, "preparing a query");
}

SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)) {}

SqliteStatement::~SqliteStatement() {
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

SqliteStatement& SqliteStatement::bind_unowned(int index, std::string_view text) {
  // A null pointer would bind SQL null instead of the empty text.
  const char* data = text.data() ? text.data() : "";
  if (sqlite3_bind_text64(stmt_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8) != SQLITE_OK)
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
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, "running a query");
}

void SqliteStatement::run() {
  while (step()) {
  }
  reset();
}

void SqliteStatement::reset() {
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
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_BLOB && type != SQLITE_TEXT)
    throw DatabaseError{fmt::format("column {} of '{}' is not a blob", column, sqlite3_sql(stmt_))};
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p && n > 0 ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

}  // namespace bncore
