#pragma once
// A thin layer over SQLite: a connection, prepared statements with bound parameters only, and
// errors as exceptions inside the database code (turned into error values at its entry points).
#include <sqlite3.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bncore {

struct DatabaseError {
  std::string what;
};

class SqliteStatement;

class SqliteConnection {
public:
  // Opens (read-only) or creates-and-opens (read-write) the file. A read-only connection treats
  // the file as untrusted: no code from its schema runs, and a query that runs longer than
  // `time_limit_seconds` is interrupted.
  SqliteConnection(const std::string& path, bool writable, int time_limit_seconds = 300);
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;
  ~SqliteConnection();

  // Runs statements without parameters (schema, transactions, pragmas).
  void execute(const char* sql);
  SqliteStatement prepare(const char* sql);
  // The blob in `column` of the row `rowid` of `table`, read straight into the vector rather than
  // through a copy that SQLite assembles first.
  std::vector<uint8_t> read_blob(const char* table, const char* column, int64_t rowid);
  // Closes now, reporting a failure (a close at destruction ignores it).
  void close();
  sqlite3* handle() const { return db_; }

  // The row being read, for messages: "table 'symbols', row 5" while a statement of this
  // connection has a row and has not finished, or when a failure ended the statement at a row;
  // empty otherwise.
  std::string current_row() const;

private:
  friend class SqliteStatement;

  sqlite3* db_ = nullptr;
  int64_t deadline_ = 0;  // steady-clock milliseconds; 0 for none
  const SqliteStatement* current_ = nullptr;
  std::string failed_row_;  // the current row of a statement an exception ended
};

class SqliteStatement {
public:
  SqliteStatement(SqliteConnection& connection, const char* sql);
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  SqliteStatement(SqliteStatement&& o) noexcept;
  ~SqliteStatement();

  // Parameters are numbered from 1.
  SqliteStatement& bind(int index, int64_t value);
  SqliteStatement& bind_u64(int index, uint64_t value);
  SqliteStatement& bind(int index, std::string_view text);
  SqliteStatement& bind_blob(int index, const void* data, size_t size);
  SqliteStatement& bind_null(int index);

  // Steps once: true while a row is available.
  bool step();
  // Runs a statement that returns no rows, then resets it for the next bindings.
  void run();
  void reset();

  bool is_null(int column) const;
  bool is_integer(int column) const;
  int64_t i64(int column) const;
  uint64_t u64(int column) const;
  std::string text(int column) const;
  std::vector<uint8_t> blob(int column) const;
  // The bytes of a blob or text column without a copy, valid until the next step or reset.
  std::span<const uint8_t> bytes(int column) const;

private:
  friend class SqliteConnection;

  SqliteConnection* connection_ = nullptr;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
  int64_t row_ = 0;  // rows stepped since the last reset

  std::string row_text() const;
};

}  // namespace bncore
