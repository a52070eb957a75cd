// Saving a view as a database: everything the view holds goes into a fresh SQLite file beside the
// target, which replaces the target only once it is complete.
#include "database/database.h"

#include <fmt/format.h>

#include <filesystem>
#include <map>
#include <set>

#include "arch/arch.h"
#include "database/record_bytes.h"
#include "database/schema.h"
#include "database/symbol_runs.h"
#include "database/sqlite.h"
#include "database/stored_layout.h"
#include "database/type_records.h"
#include "functions/function.h"
#include "functions/view_functions.h"
#include "serialize/atomic_file.h"
#include "serialize/type_json.h"
#include "symbols/view_symbols.h"
#include "typelib/type_library.h"
#include "typelib/view_typelibs.h"
#include "types/view_types.h"
#include "view/view.h"

namespace bncore {

namespace {

// Returns the document as text, in the form used for type-library files.
std::string json_text(const Json::Value& v) { return write_json_document(v); }

// An empty text is bound as SQL NULL. It is used for the nullable architecture and platform
// columns of the view, functions and function tags, so a missing one is stored as NULL rather than
// as ''.
void bind_optional_text(SqliteStatement& s, int index, const std::string& text) {
  if (text.empty())
    s.bind_null(index);
  else
    s.bind(index, text);
}

// A database outlives the working directory it was saved from: a relative name of the original
// binary is kept as the absolute path it stood for, so that the binary is found from anywhere.
std::string stored_original_path(const std::string& name) {
  // An empty name is returned as it is rather than resolved against the working directory.
  if (name.empty()) return name;
  std::error_code error;
  // When resolution fails, the name is kept as given. Otherwise it is normalised: with working
  // directory /work, "../tmp/./a.out" becomes "/tmp/a.out".
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  return error ? name : absolute.lexically_normal().string();
}

void write_meta(SqliteConnection& db) {
  // One statement is rebound and run once per key. The meta key is a primary key, so each key can
  // appear only once.
  auto s = db.prepare("INSERT INTO meta(key, value) VALUES (?1, ?2)");
  s.bind(1, "format").bind(2, kDatabaseFormat).run();
  s.bind(1, "schema_version").bind(2, std::to_string(kDatabaseSchemaVersion)).run();
}

void write_file_and_layout(SqliteConnection& db, const BNBinaryView& view) {
  const auto& bytes = view.memory.file();
  auto f = db.prepare("INSERT INTO original_file(id, path, contents) VALUES (1, ?1, ?2)");
  f.bind(1, stored_original_path(view.file->original_filename));
  // A view with no file bytes writes a blob of length zero.
  f.bind_blob(2, bytes ? bytes->data() : nullptr, bytes ? bytes->size() : 0);
  f.run();

  // Like original_file, this table can hold only the single row with id 1, because of its CHECK
  // constraint.
  auto v = db.prepare(
      "INSERT INTO view(id, view_type, image_base, entry_point, address_size, big_endian, architecture, platform) "
      "VALUES (1, ?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  v.bind(1, view.view_type).bind_u64(2, view.image_base).bind_u64(3, view.entry_point);
  v.bind(4, static_cast<int64_t>(view.address_size)).bind(5, int64_t{view.big_endian});
  bind_optional_text(v, 6, view.default_arch ? view.default_arch->name : "");
  bind_optional_text(v, 7, view.default_platform ? view.default_platform->name : "");
  v.run();

  auto seg = db.prepare(
      "INSERT INTO segments(seq, start, length, data_offset, data_length, flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  // seq numbers the segments from 0 in the order memory.segments() yields them. As the primary
  // key, it keeps that order.
  int64_t seq = 0;
  for (const Segment& s : view.memory.segments()) {
    // Each segment is checked against the size of the file bytes before its row is written. The
    // first problem aborts the whole save with a DatabaseError, which save_database reports before
    // anything is committed.
    if (auto problem = segment_problem(s, bytes ? bytes->size() : 0)) throw DatabaseError{*problem};
    seg.bind(1, seq++).bind_u64(2, s.start).bind_u64(3, s.length).bind_u64(4, s.data_offset);
    seg.bind_u64(5, s.data_length).bind(6, int64_t{s.flags}).run();
  }
  auto sec = db.prepare("INSERT INTO sections(seq, name, start, length, flags) VALUES (?1, ?2, ?3, ?4, ?5)");
  seq = 0;
  for (const Section& s : view.sections)
    sec.bind(1, seq++).bind(2, s.name).bind_u64(3, s.start).bind_u64(4, s.length).bind(5, int64_t{s.flags}).run();

  // Written bytes as runs of consecutive addresses.
  if (view.memory.written().size() > kMaxWrittenBytes)
    throw DatabaseError{fmt::format("more than {} written bytes", kMaxWrittenBytes)};
  // Each run is one row keyed by its first address. The cap above counts bytes, not runs.
  auto w = db.prepare("INSERT INTO written_bytes(address, data) VALUES (?1, ?2)");
  for (const auto& [address, run] : view.memory.written().runs())
    w.bind_u64(1, address).bind_blob(2, run.data(), run.size()).run();
}

void write_types(SqliteConnection& db, TypeRecordWriter& records, const ViewTypes& types) {
  auto s = db.prepare("INSERT INTO types(id, name, type, is_auto) VALUES (?1, ?2, ?3, ?4)");
  RecordWriter name_bytes;
  // The name is stored as a name record: the component count, each component as a text, then the
  // join text.
  for (const auto& [id, entry] : types.by_id()) {
    const Name& type_name = entry.name();
    // The message text is built only when records.bind needs to report a problem.
    const auto what = [&] { return fmt::format("type '{}'", type_name.text()); };
    // The reader refuses what no view holds: a type without an id or name.
    if (id.empty() || type_name.empty()) throw DatabaseError{fmt::format("{} has no id or no name", what())};
    // Cleared for each type so the blob holds this type's name alone. Without it, names would pile
    // up from one row to the next.
    name_bytes.clear();
    name_bytes.name(type_name);
    s.bind(1, id).bind_blob(2, name_bytes.bytes().data(), name_bytes.bytes().size());
    // The same TypeRecordWriter is shared with symbols and functions, so that each distinct type
    // becomes one type_records row whose id the columns refer to.
    records.bind(s, 3, entry.type.get(), what);
    s.bind(4, int64_t{entry.is_auto}).run();
  }
}

void write_symbols(SqliteConnection& db, TypeRecordWriter& records, const ViewSymbols& symbols) {
  // Symbol and data-variable runs use the same TypeRecordWriter as the types written before them.
  write_symbol_runs(db, records, symbols);
  // Where auto data variables are refused.
  auto b = db.prepare("INSERT INTO blocked_data_variables(address) VALUES (?1)");
  for (uint64_t address : symbols.data_variables.blocked()) b.bind_u64(1, address).run();

  auto c = db.prepare("INSERT INTO comments(address, text) VALUES (?1, ?2)");
  for (const auto& [address, text] : symbols.comments) c.bind_u64(1, address).bind(2, text).run();
}

// Tags are shared objects: each is written once, by id, and referred to from where it is attached.
class TagWriter {
public:
  // tags_ uses INSERT OR IGNORE on the tags primary key. A tag attached at several places is
  // written at its first attachment, and later inserts of the same id are skipped. Tag types are
  // deduplicated in memory through type_ids_ instead.
  explicit TagWriter(SqliteConnection& db)
      : types_(db.prepare(
            "INSERT INTO tag_types(seq, id, name, icon, visible, registered) VALUES (?1, ?2, ?3, ?4, ?5, ?6)")),
        tags_(db.prepare("INSERT OR IGNORE INTO tags(id, type_id, data) VALUES (?1, ?2, ?3)")) {}

  // `registered`: the view lists the type among its tag types (a tag may use one it does not).
  void tag_type(const BNTagType& t, bool registered) {
    // The first call for a type id decides its row, including `registered`; later calls are
    // skipped. This is why write_tags registers the view's own tag types before any tag can write
    // them as unregistered.
    if (!type_ids_.insert(t.id).second) return;
    types_.bind(1, seq_++).bind(2, t.id).bind(3, t.name).bind(4, t.icon).bind(5, int64_t{t.visible});
    types_.bind(6, int64_t{registered}).run();
  }
  void tag(const BNTag& t) {
    if (t.type) tag_type(*t.type, false);
    // A tag without a type gets an empty type_id, since the column is NOT NULL.
    tags_.bind(1, t.id).bind(2, t.type ? t.type->id : std::string()).bind(3, t.data).run();
  }

private:
  SqliteStatement types_;
  SqliteStatement tags_;
  std::set<std::string> type_ids_;
  int64_t seq_ = 0;
};

void write_tags(SqliteConnection& db, TagWriter& tags, const ViewTags& view_tags) {
  // The view's registered tag types are written first, so the tags below cannot record them with
  // registered = 0.
  for (const auto& t : view_tags.types) tags.tag_type(*t, true);
  auto s = db.prepare("INSERT INTO data_tags(seq, address, tag_id, user) VALUES (?1, ?2, ?3, ?4)");
  int64_t seq = 0;
  for (const auto& [address, list] : view_tags.data)
    for (const auto& dt : list) {
      // The tag itself is written, at most once, before the row that points to it by id.
      tags.tag(*dt.tag);
      s.bind(1, seq++).bind_u64(2, address).bind(3, dt.tag->id).bind(4, int64_t{dt.user}).run();
    }
}

void write_stack(SqliteStatement& s, TypeRecordWriter& records, int64_t function, bool user,
                 const std::map<int64_t, StackVariable>& vars) {
  for (const auto& [offset, var] : vars) {
    // The map key is the variable's stack offset. The user flag keeps user and auto variables of
    // one function apart in the same table.
    s.bind(1, function).bind(2, int64_t{user}).bind(3, offset).bind(4, var.name);
    const std::string& name = var.name;
    records.bind(s, 5, var.type.get(), [&] { return fmt::format("stack variable '{}'", name); });
    s.bind(6, int64_t{var.confidence}).run();
  }
}

void write_functions(SqliteConnection& db, TypeRecordWriter& records, TagWriter& tags,
                     const ViewFunctions& functions) {
  auto f = db.prepare(
      "INSERT INTO functions(seq, start, platform, architecture, user, comment, user_type, auto_type) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  auto c = db.prepare("INSERT INTO function_comments(function, address, text) VALUES (?1, ?2, ?3)");
  auto t = db.prepare(
      "INSERT INTO function_tags(seq, function, tag_id, user, at_address, architecture, address) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  auto sv = db.prepare(
      "INSERT INTO stack_variables(function, user, offset, name, type, confidence) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  int64_t seq = 0;
  int64_t tag_seq = 0;
  // Functions are written in map order. id is the functions.seq value that function_comments,
  // function_tags and stack_variables refer to as `function`.
  for (const auto& [start, fn] : functions.functions) {
    const int64_t id = seq++;
    f.bind(1, id).bind_u64(2, fn->start);
    bind_optional_text(f, 3, fn->platform ? fn->platform->name : "");
    bind_optional_text(f, 4, fn->arch ? fn->arch->name : "");
    f.bind(5, int64_t{fn->user}).bind(6, fn->comment);
    const uint64_t function_start = fn->start;
    const auto what = [&] { return fmt::format("function at {:#x}", function_start); };
    // User and auto types go to separate columns. In messages, both are named by the function's
    // start.
    records.bind(f, 7, fn->user_type.get(), what);
    records.bind(f, 8, fn->auto_type.get(), what);
    f.run();
    for (const auto& [address, text] : fn->address_comments) c.bind(1, id).bind_u64(2, address).bind(3, text).run();
    for (const auto& ft : fn->tags) {
      // A function tag without a tag writes nothing.
      if (!ft.tag) continue;
      tags.tag(*ft.tag);
      // tag_seq runs across all functions, because it is the primary key of function_tags.
      t.bind(1, tag_seq++).bind(2, id).bind(3, ft.tag->id).bind(4, int64_t{ft.user}).bind(5, int64_t{ft.at_address});
      bind_optional_text(t, 6, ft.arch ? ft.arch->name : "");
      t.bind_u64(7, ft.address).run();
    }
    // The same statement serves both stacks: user variables first, then auto ones.
    write_stack(sv, records, id, true, fn->user_stack);
    write_stack(sv, records, id, false, fn->auto_stack);
  }
}

void write_type_libraries(SqliteConnection& db, const ViewTypeLibraries& libs) {
  auto s = db.prepare("INSERT INTO type_libraries(seq, document) VALUES (?1, ?2)");
  int64_t seq = 0;
  // Each library becomes one JSON document, in list order.
  for (const auto& lib : libs.libraries) s.bind(1, seq++).bind(2, json_text(type_library_to_json(*lib))).run();
}

void write_database(const std::string& path, BNBinaryView& view) {
  SqliteConnection db(path, true);
  // The file is a fresh temporary that replaces the target only after it is complete. Journaling
  // and syncing are therefore turned off, and every insert runs in one transaction.
  db.execute("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN");
  db.execute(kDatabaseSchema);
  write_meta(db);
  {
    // The view is locked only while it is read. The TypeRecordWriter and TagWriter are shared by
    // the steps after them, so a type or tag used in several places is stored once.
    ViewLock lock(view.lock);
    write_file_and_layout(db, view);
    TypeRecordWriter records(db);
    write_types(db, records, *view.types);
    write_symbols(db, records, *view.symbols);
    TagWriter tags(db);
    write_tags(db, tags, view.symbols->tags);
    write_functions(db, records, tags, *view.functions);
    write_type_libraries(db, *view.type_libraries);
  }
  // The transaction is committed and the connection closed before save_database moves the file
  // into place.
  db.execute("COMMIT");
  db.close();
}

}  // namespace

// On failure, returns false with `error` set. Only DatabaseError is caught here; any other
// exception leaves the function.
bool save_database(BNBinaryView& view, const std::string& path, std::string& error) {
  // The temporary lives in the target's directory so that the final rename cannot cross file
  // systems; a directory that does not exist fails here, before anything is written.
  TempFileBeside temp(path);
  if (!temp.ok()) {
    error = temp.error();
    return false;
  }
  try {
    write_database(temp.path(), view);
  } catch (const DatabaseError& e) {
    error = e.what;
    return false;
  }
  // Replaces the target with the finished file. Its result and error message become those of the
  // save.
  return temp.commit(error);
}

}  // namespace bncore
