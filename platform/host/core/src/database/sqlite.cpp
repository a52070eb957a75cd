/*
 * Wraps SQLite's C interface so that database code opens, queries and reads through objects that
 * throw DatabaseError on any failure, with messages built by fail from SQLite's extended error
 * code or its own message. A connection opens its file through a registered pass-through file
 * layer that raises the path limit, and a read-only connection also gets a deadline that a
 * progress handler checks. Each statement keeps a pointer to its connection and marks itself as
 * the connection's current_ while it holds a row. step, reset, the move constructor and the
 * destructor keep that pointer in step, so current_row can name the table and row being read, even
 * after an exception has destroyed the statement.
 */
#include "database/sqlite.h"

#include <fmt/format.h>

#include <climits>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <exception>
#include <utility>

#include "base/path_limit.h"

namespace bncore {

namespace {

// SQLite's words for a database that needs a change before it can be read say that a read-only
// database can't be written, as if the reader had tried: this says what happened instead, or
// nothing for other failures.
std::string plain_reason(sqlite3* db) {
  // SQLite may return null here; an empty path keeps the messages below formattable.
  const char* file = sqlite3_db_filename(db, "main");
  const std::string path = file ? file : "";
  // Only the extended code tells these read-only cases apart: the primary code is SQLITE_READONLY
  // for all of them.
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
    // Both codes get one message.
    case SQLITE_READONLY_CANTINIT:
    case SQLITE_READONLY_DIRECTORY:
      return "the database keeps a write-ahead log, which can't be read without creating files beside it, and "
             "its folder can't be written";
    default: return {};
  }
}

// Every failure path ends here. A null handle is reported as out of memory. Otherwise a plain
// reason from plain_reason replaces the whole message, and failing that SQLite's own message
// follows `what`, as "running a query: <SQLite's message>".
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  if (!db) throw DatabaseError{fmt::format("{}: out of memory", what)};
  std::string plain = plain_reason(db);
  throw DatabaseError{plain.empty() ? fmt::format("{}: {}", what, sqlite3_errmsg(db)) : std::move(plain)};
}

// SQLite's own file layer refuses paths of more than 512 bytes, which the system takes. This
// layer is SQLite's own under another name that declares the system's limit instead: every call
// goes to SQLite's layer unchanged, which makes the names of its own temporary files with its own
// limit. The extra bytes leave room for the journal's suffix.
constexpr int kLongestFullPath = PATH_MAX + 64;

// The pass-through layer keeps SQLite's default layer in pAppData; each forwarding function below
// fetches it here and calls the same slot on it, passing the default layer, since its functions
// expect their own sqlite3_vfs.
sqlite3_vfs* base_layer(sqlite3_vfs* layer) { return static_cast<sqlite3_vfs*>(layer->pAppData); }

// Built and registered once, on first use, by a function-local static whose initialisation C++
// runs once. The result is null when there is no default layer or registration fails, and the
// constructor then opens with SQLite's default layer.
sqlite3_vfs* system_path_vfs() {
  static sqlite3_vfs* const vfs = []() -> sqlite3_vfs* {
    sqlite3_vfs* base = sqlite3_vfs_find(nullptr);
    if (!base) return nullptr;
    // Copying the default layer keeps its iVersion, szOsFile and every slot not replaced below.
    // The copy is static, so the pointer given to sqlite3_vfs_register stays valid for the
    // program's life.
    static sqlite3_vfs layer = *base;
    layer.pAppData = base;
    // pNext is SQLite's link in its list of registered layers, so the copy's link is cleared
    // before registering.
    layer.pNext = nullptr;
    layer.zName = "host-system-paths";
    // SQLite sizes the buffers it hands to xFullPathname from mxPathname, so raising it here is
    // what lets longer paths through.
    layer.mxPathname = kLongestFullPath;
    // Captureless lambdas convert to the plain function pointers these slots take.
    layer.xOpen = [](sqlite3_vfs* v, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
      return base_layer(v)->xOpen(base_layer(v), name, file, flags, out_flags);
    };
    layer.xDelete = [](sqlite3_vfs* v, const char* name, int sync) { return base_layer(v)->xDelete(base_layer(v), name, sync); };
    layer.xAccess = [](sqlite3_vfs* v, const char* name, int flags, int* out) {
      return base_layer(v)->xAccess(base_layer(v), name, flags, out);
    };
    layer.xFullPathname = [](sqlite3_vfs* v, const char* name, int size, char* out) {
      return base_layer(v)->xFullPathname(base_layer(v), name, size, out);
    };
    layer.xDlOpen = [](sqlite3_vfs* v, const char* name) { return base_layer(v)->xDlOpen(base_layer(v), name); };
    layer.xDlError = [](sqlite3_vfs* v, int size, char* out) { base_layer(v)->xDlError(base_layer(v), size, out); };
    layer.xDlSym = [](sqlite3_vfs* v, void* handle, const char* name) { return base_layer(v)->xDlSym(base_layer(v), handle, name); };
    layer.xDlClose = [](sqlite3_vfs* v, void* handle) { base_layer(v)->xDlClose(base_layer(v), handle); };
    layer.xRandomness = [](sqlite3_vfs* v, int size, char* out) { return base_layer(v)->xRandomness(base_layer(v), size, out); };
    layer.xSleep = [](sqlite3_vfs* v, int micros) { return base_layer(v)->xSleep(base_layer(v), micros); };
    layer.xCurrentTime = [](sqlite3_vfs* v, double* out) { return base_layer(v)->xCurrentTime(base_layer(v), out); };
    layer.xGetLastError = [](sqlite3_vfs* v, int size, char* out) { return base_layer(v)->xGetLastError(base_layer(v), size, out); };
    // Slots of later layer versions are forwarded only when the default layer's version has them.
    if (base->iVersion >= 2 && base->xCurrentTimeInt64)
      layer.xCurrentTimeInt64 = [](sqlite3_vfs* v, sqlite3_int64* out) {
        return base_layer(v)->xCurrentTimeInt64(base_layer(v), out);
      };
    if (base->iVersion >= 3) {
      layer.xSetSystemCall = [](sqlite3_vfs* v, const char* name, sqlite3_syscall_ptr call) {
        return base_layer(v)->xSetSystemCall(base_layer(v), name, call);
      };
      layer.xGetSystemCall = [](sqlite3_vfs* v, const char* name) { return base_layer(v)->xGetSystemCall(base_layer(v), name); };
      layer.xNextSystemCall = [](sqlite3_vfs* v, const char* name) { return base_layer(v)->xNextSystemCall(base_layer(v), name); };
    }
    // The 0 leaves SQLite's default layer as the default; this layer is used only where it is
    // named in sqlite3_open_v2.
    return sqlite3_vfs_register(&layer, 0) == SQLITE_OK ? &layer : nullptr;
  }();
  return vfs;
}

// The steady clock keeps the read-only deadline from moving when the wall clock is changed.
int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// Opens with SQLITE_OPEN_NOMUTEX, so a connection and its statements are used by one thread at a
// time.
SqliteConnection::SqliteConnection(const std::string& path, bool writable, int time_limit_seconds) {
  // SQLite works on the absolute path: a relative one must fit once the working directory is put
  // before it.
  std::error_code ec;
  // If absolute fails it sets ec and returns an empty path, whose size 0 is what gets checked.
  if (auto problem = absolute_path_problem(std::filesystem::absolute(path, ec).native().size()))
    throw DatabaseError{*problem};
  const int flags = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
  sqlite3_vfs* vfs = system_path_vfs();
  // A null layer name makes sqlite3_open_v2 use the default layer, so opening still works, with
  // SQLite's own path limit, when registration failed.
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, vfs ? vfs->zName : nullptr);
  if (rc != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails; it carries the message and must still
    // be closed, and sqlite3_close accepts null.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw DatabaseError{fmt::format("can't open '{}': {}", path, message)};
  }
  // From here API calls return extended codes rather than primary ones; comparisons with
  // SQLITE_OK, SQLITE_ROW and SQLITE_DONE are unaffected.
  sqlite3_extended_result_codes(db_, 1);
  if (!writable) {
    // With views and triggers off, a query that meets one fails instead of running SQL stored in
    // the file; defensive mode and TRUSTED_SCHEMA 0 further limit what the schema can do.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_ENABLE_VIEW, 0, nullptr);
    // The deadline counts from opening, not from each query. Example: 300 seconds at a steady
    // clock of 5000 ms gives 305000. Widening to int64_t before multiplying keeps large limits
    // from overflowing int.
    deadline_ = now_ms() + int64_t{time_limit_seconds} * 1000;
    // The handler runs about every 10000 virtual-machine steps; returning 1 interrupts the
    // statement, whose step then fails through fail. It holds the address of deadline_, so the
    // connection must stay where it is: copying is deleted and no move is declared.
    sqlite3_progress_handler(
        db_, 10000, [](void* ctxt) { return now_ms() > *static_cast<int64_t*>(ctxt) ? 1 : 0; }, &deadline_);
  }
}

// sqlite3_close_v2 defers the close until the remaining statements are finalized, so statements
// may outlive the connection's destructor; its result is not checked.
SqliteConnection::~SqliteConnection() {
  if (db_) sqlite3_close_v2(db_);
}

void SqliteConnection::close() {
  if (!db_) return;
  // sqlite3_close fails while statements are unfinalized; db_ stays set then, so the destructor
  // still closes it.
  if (sqlite3_close(db_) != SQLITE_OK) fail(db_, "closing the database");
  db_ = nullptr;
}

// sqlite3_exec runs each statement of `sql` in turn and stops at the first failure; its message
// buffer belongs to SQLite, so it is copied before sqlite3_free.
void SqliteConnection::execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw DatabaseError{text};
  }
}

SqliteStatement SqliteConnection::prepare(const char* sql) { return SqliteStatement(*this, sql); }

std::vector<uint8_t> SqliteConnection::read_blob(const char* table, const char* column, int64_t rowid) {
  sqlite3_blob* blob = nullptr;
  // Flag 0 opens the blob handle read-only, on the main database.
  if (sqlite3_blob_open(db_, "main", table, column, rowid, 0, &blob) != SQLITE_OK) {
    // sqlite3_blob_close does nothing for a null handle.
    sqlite3_blob_close(blob);
    fail(db_, fmt::format("reading {}.{}", table, column));
  }
  std::vector<uint8_t> out(static_cast<size_t>(sqlite3_blob_bytes(blob)));
  // An empty blob skips the read.
  const int rc = out.empty() ? SQLITE_OK : sqlite3_blob_read(blob, out.data(), static_cast<int>(out.size()), 0);
  // The handle is closed before fail throws; the error still comes from db_, which keeps it.
  sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) fail(db_, fmt::format("reading {}.{}", table, column));
  return out;
}

// While a statement holds a row its own text is given; otherwise failed_row_, which a statement
// destroyed during unwinding fills.
std::string SqliteConnection::current_row() const { return current_ ? current_->row_text() : failed_row_; }

std::string SqliteStatement::row_text() const {
  // The table behind column 0 names the row; an expression column has none, and the text is then
  // empty. Otherwise it reads "table 'symbols', row 5", with row_ counted since the last reset.
  const char* table = stmt_ ? sqlite3_column_table_name(stmt_, 0) : nullptr;
  return table ? fmt::format("table '{}', row {}", table, row_) : std::string();
}

SqliteStatement::SqliteStatement(SqliteConnection& connection, const char* sql)
    : connection_(&connection), db_(connection.db_) {
  // The null tail pointer means only the first statement of `sql` is compiled. On failure the
  // constructor throws, so no destructor runs for this object.
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(db_, "preparing a query");
}

SqliteStatement::SqliteStatement(SqliteStatement&& o) noexcept
    : connection_(o.connection_), db_(o.db_), stmt_(std::exchange(o.stmt_, nullptr)), row_(o.row_) {
  // o gives up its statement, so its destructor finalizes nothing; if o held the current row,
  // current_ follows to this object so current_row keeps reading a live one.
  if (connection_->current_ == &o) connection_->current_ = this;
}

SqliteStatement::~SqliteStatement() {
  // Clearing current_ here keeps the connection from pointing at a destroyed statement.
  if (connection_->current_ == this) {
    // A failure while its row was read: the message is made after the statement is gone.
    if (std::uncaught_exceptions() > 0) connection_->failed_row_ = row_text();
    connection_->current_ = nullptr;
  }
  // Finalized only after row_text above, which reads stmt_.
  if (stmt_) sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value) {
  // Each bind returns *this so calls chain, as in bind(1, a).bind(2, b).run().
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) fail(db_, "binding a value");
  return *this;
}

// SQLite integers are signed 64-bit: addresses keep their bits.
SqliteStatement& SqliteStatement::bind_u64(int index, uint64_t value) {
  int64_t v;
  // memcpy carries the bits over unchanged: 0xffffffffffffffff is stored as -1, and u64 turns it
  // back.
  std::memcpy(&v, &value, sizeof v);
  return bind(index, v);
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the view need only live for this call;
  // the explicit length needs no terminator.
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
    fail(db_, "binding a text");
  return *this;
}

SqliteStatement& SqliteStatement::bind_blob(int index, const void* data, size_t size) {
  // SQLite binds NULL for a null blob pointer, so size 0 is bound from the address of this static
  // byte to store an empty blob.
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
  // A row bumps row_ and marks this statement current; done or failing, current_ is cleared only
  // if it is this one, so another statement's row stays named.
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
  // Any rows are stepped past and dropped.
  while (step()) {
  }
  reset();
}

void SqliteStatement::reset() {
  if (connection_->current_ == this) connection_->current_ = nullptr;
  row_ = 0;
  // sqlite3_reset's result is not checked, and sqlite3_clear_bindings sets every parameter back to
  // NULL, so run leaves nothing bound for the next use.
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

bool SqliteStatement::is_integer(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_INTEGER;
}

int64_t SqliteStatement::i64(int column) const {
  // Only a stored integer passes; sqlite3_column_int64 alone would convert text or a real without
  // a word.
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
  // Blob columns pass too, their bytes taken as text.
  if (type != SQLITE_TEXT && type != SQLITE_BLOB)
    throw DatabaseError{fmt::format("column {} of '{}' is not a text", column, sqlite3_sql(stmt_))};
  // Text is fetched before its length, the order in which SQLite's byte count matches the
  // converted value.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  // An empty value may come with a null pointer; both give an empty string.
  return p && n > 0 ? std::string(p, static_cast<size_t>(n)) : std::string();
}

std::vector<uint8_t> SqliteStatement::blob(int column) const {
  // The bytes are copied, so the vector outlives the next step or reset.
  const std::span<const uint8_t> b = bytes(column);
  return std::vector<uint8_t>(b.begin(), b.end());
}

std::span<const uint8_t> SqliteStatement::bytes(int column) const {
  const int type = sqlite3_column_type(stmt_, column);
  if (type != SQLITE_BLOB && type != SQLITE_TEXT)
    throw DatabaseError{fmt::format("column {} of '{}' is not a blob", column, sqlite3_sql(stmt_))};
  // As in text, the pointer is fetched before the length.
  const auto* p = static_cast<const uint8_t*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  if (!p || n <= 0) return {};
  return {p, static_cast<size_t>(n)};
}

}  // namespace bncore
