// Opening a database: the view is rebuilt from the saved tables. The file is untrusted: every value
// is checked for kind and range before it is used, and anything out of place makes the whole
// database unusable with a message saying what and where.
#include <fmt/format.h>

#include <map>

#include "arch/arch.h"
#include "database/database.h"
#include "database/message_text.h"
#include "database/record_bytes.h"
#include "database/schema.h"
#include "database/sqlite.h"
#include "database/stored_layout.h"
#include "database/symbol_runs.h"
#include "database/type_records.h"
#include "functions/function.h"
#include "functions/view_functions.h"
#include "serialize/type_json.h"
#include "symbols/symbol.h"
#include "symbols/view_symbols.h"
#include "typelib/type_library.h"
#include "typelib/view_typelibs.h"
#include "types/view_types.h"

namespace bncore {

namespace {

[[noreturn]] void bad(const std::string& what) { throw DatabaseError{what}; }

Json::Value parse_json(const std::string& text, const char* what) {
  Json::Value v;
  std::string error;
  if (!parse_json_document(text, v, error)) bad(fmt::format("{}: broken JSON: {}", what, error));
  return v;
}

Name read_name(const std::string& text, const char* what) {
  Name name;
  std::string error;
  if (!name_from_json(parse_json(text, what), name, error)) bad(fmt::format("{}: {}", what, error));
  return name;
}

// Symbols almost all share a few name spaces: each distinct text is parsed once.
class NameSpaceReader {
public:
  const Name& read(const std::string& text) {
    auto it = names_.find(text);
    if (it == names_.end()) it = names_.emplace(text, read_name(text, "symbol name space")).first;
    return it->second;
  }

private:
  std::map<std::string, Name> names_;
};

BNArchitecture* read_arch(const SqliteStatement& s, int column) {
  if (s.is_null(column)) return nullptr;
  const std::string name = s.text(column);
  BNArchitecture* arch = find_architecture(name);
  if (!arch) bad(fmt::format("unknown architecture '{}'", name));
  return arch;
}

BNPlatform* read_platform(const SqliteStatement& s, int column) {
  if (s.is_null(column)) return nullptr;
  const std::string name = s.text(column);
  BNPlatform* platform = find_platform(name);
  if (!platform) bad(fmt::format("unknown platform '{}'", name));
  return platform;
}

template <typename E>
E read_enum(const SqliteStatement& s, int column, E max, const char* what) {
  const int64_t v = s.i64(column);
  if (v < 0 || v > static_cast<int64_t>(max)) bad(fmt::format("{} {} is out of range", what, v));
  return static_cast<E>(v);
}

bool read_flag(const SqliteStatement& s, int column) { return s.i64(column) != 0; }

uint8_t read_confidence(const SqliteStatement& s, int column) {
  const int64_t v = s.i64(column);
  if (v < 0 || v > 255) bad(fmt::format("confidence {} is out of range", v));
  return static_cast<uint8_t>(v);
}

// The schema version of the file.
int check_format(SqliteConnection& db) {
  // A file that is not SQLite at all, or a damaged one, fails here.
  auto check = db.prepare("PRAGMA quick_check");
  if (!check.step() || check.text(0) != "ok") bad("the database file is damaged");
  // Only plain tables (and their automatic indexes): nothing in the file runs code of its own.
  auto objects = db.prepare("SELECT type, name FROM sqlite_master");
  bool has_meta = false;
  while (objects.step()) {
    const std::string type = objects.text(0);
    const std::string name = objects.text(1);
    if (type != "table" && !(type == "index" && name.starts_with("sqlite_autoindex_")))
      bad(fmt::format("not a database of this host (it holds a {} '{}')", type, name));
    has_meta = has_meta || name == "meta";
  }
  if (!has_meta) bad("not a database of this host (no format record)");
  std::map<std::string, std::string> meta;
  auto s = db.prepare("SELECT key, value FROM meta");
  while (s.step()) meta[s.text(0)] = s.text(1);
  if (meta["format"] != kDatabaseFormat) bad("not a database of this host (unknown format)");
  for (int version = kOldestDatabaseSchemaVersion; version <= kDatabaseSchemaVersion; ++version)
    if (meta["schema_version"] == std::to_string(version)) return version;
  bad(fmt::format("unsupported database schema version '{}' (this host reads versions {} to {})",
                  meta["schema_version"], kOldestDatabaseSchemaVersion, kDatabaseSchemaVersion));
}

void read_layout(SqliteConnection& db, BNBinaryView& view, std::shared_ptr<const std::vector<uint8_t>> bytes) {
  auto v = db.prepare(
      "SELECT view_type, image_base, entry_point, address_size, big_endian, architecture, platform FROM view "
      "WHERE id = 1");
  if (!v.step()) bad("the database holds no view");
  view.view_type = v.text(0);
  view.image_base = v.u64(1);
  view.entry_point = v.u64(2);
  const int64_t address_size = v.i64(3);
  if (address_size != 1 && address_size != 2 && address_size != 4 && address_size != 8)
    bad(fmt::format("address size {} is not valid", address_size));
  view.address_size = static_cast<size_t>(address_size);
  view.big_endian = read_flag(v, 4);
  view.default_arch = read_arch(v, 5);
  view.default_platform = read_platform(v, 6);

  const uint64_t file_size = bytes->size();
  view.memory.set_file(std::move(bytes));
  auto seg = db.prepare("SELECT start, length, data_offset, data_length, flags FROM segments ORDER BY seq");
  while (seg.step()) {
    Segment s;
    s.start = seg.u64(0);
    s.length = seg.u64(1);
    s.data_offset = seg.u64(2);
    s.data_length = seg.u64(3);
    const int64_t flags = seg.i64(4);
    if (flags < 0 || flags > 7) bad(fmt::format("segment flags {} are not valid", flags));
    s.flags = static_cast<uint32_t>(flags);
    if (auto problem = segment_problem(s, file_size)) bad(*problem);
    view.memory.add_segment(s);
  }
  auto sec = db.prepare("SELECT name, start, length, flags FROM sections ORDER BY seq");
  while (sec.step()) {
    const int64_t flags = sec.i64(3);
    if (flags < 0 || flags > UINT32_MAX) bad("section flags are out of range");
    view.sections.push_back(Section{sec.text(0), sec.u64(1), sec.u64(2), static_cast<uint32_t>(flags)});
  }
  WrittenBytes written;
  auto w = db.prepare("SELECT address, data FROM written_bytes ORDER BY address");
  while (w.step()) {
    const uint64_t address = w.u64(0);
    const std::vector<uint8_t> data = w.blob(1);
    if (data.empty()) continue;
    if (address + data.size() < address) bad("written bytes run past the end of the address space");
    if (written.size() + data.size() > kMaxWrittenBytes)
      bad(fmt::format("more than {} written bytes", kMaxWrittenBytes));
    // Bytes are only ever written where the view has memory.
    for (uint64_t a = address; a < address + data.size();) {
      const Segment* mapped = view.memory.segment_at(a);
      if (!mapped) bad(fmt::format("written bytes at {:#x} lie outside the view's memory", a));
      a = mapped->start + mapped->length;
    }
    written.write(address, data.data(), data.size());
  }
  view.memory.set_written(std::move(written));
}

// A type's name: a JSON text up to schema 2, bytes after.
Name read_type_name(const SqliteStatement& s, int column, int version) {
  if (version <= 2) return read_name(s.text(column), "type name");
  RecordReader in(s.bytes(column));
  try {
    Name name = in.name("type name");
    in.expect_end();
    return name;
  } catch (const RecordError& e) {
    bad(e.what);
  }
}

// Defines the types of the rows `sql` selects, in their order. With `ascending_ids`, stops and
// answers false at the first row whose id is not a text that comes after the one before (the
// fifth column tells whether the id is a text).
bool define_types(SqliteConnection& db, TypeRecordReader& records, BNBinaryView& view, int version, const char* sql,
                  bool ascending_ids) {
  auto s = db.prepare(sql);
  std::string previous;
  while (s.step()) {
    std::string id = s.text(0);
    if (ascending_ids && (!read_flag(s, 4) || (!previous.empty() && !(previous < id)))) return false;
    const Name name = read_type_name(s, 1, version);
    if (id.empty() || name.empty()) bad("a type without id or name");
    Rc<BNType> type = records.read(s, 2, [&] { return fmt::format("type '{}'", name.text()); });
    if (!type) bad(fmt::format("type '{}' is empty", name.text()));
    view.types->define(id, name, type, read_flag(s, 3));
    previous = std::move(id);
  }
  return true;
}

void read_types(SqliteConnection& db, TypeRecordReader& records, BNBinaryView& view, int version) {
  // Types are defined in the order of their ids, so that of two rows with one name the later id
  // keeps it. The rows are stored in that order, which a plain scan reads without the index; a
  // file stored otherwise is read again through the index.
  if (define_types(db, records, view, version, "SELECT id, name, type, is_auto, typeof(id) = 'text' FROM types", true))
    return;
  view.types->clear();
  define_types(db, records, view, version, "SELECT id, name, type, is_auto FROM types ORDER BY id", false);
}

// Symbols, data variables and relocations as a row each, up to schema 3.
void read_symbol_rows(SqliteConnection& db, TypeRecordReader& records, BNBinaryView& view) {
  auto s = db.prepare(
      "SELECT user, type, binding, short_name, full_name, raw_name, address, ordinal, name_space FROM symbols "
      "ORDER BY seq");
  NameSpaceReader name_spaces;
  while (s.step()) {
    const bool user = read_flag(s, 0);
    auto sym = make_symbol(read_enum(s, 1, LocalLabelSymbol, "symbol type"), s.text(3), s.text(4), s.text(5), s.u64(6),
                           read_enum(s, 2, WeakBinding, "symbol binding"), name_spaces.read(s.text(8)),
                           s.u64(7));
    view.symbols->symbols.define(std::move(sym), user);
  }
  auto d = db.prepare("SELECT address, user, type, confidence FROM data_variables ORDER BY address, user");
  while (d.step()) {
    const uint64_t address = d.u64(0);
    Rc<BNType> type = records.read(d, 2, [&] { return fmt::format("data variable at {:#x}", address); });
    view.symbols->data_variables.define(address, std::move(type), read_confidence(d, 3), read_flag(d, 1));
  }
  auto r = db.prepare("SELECT address, size, type, symbol_name, target, addend FROM relocations ORDER BY seq");
  while (r.step()) {
    RelocationRecord rec;
    rec.address = r.u64(0);
    rec.size = r.u64(1);
    const int64_t type = r.i64(2);
    if (type < 0 || type > UINT32_MAX) bad("relocation type is out of range");
    rec.type = static_cast<uint32_t>(type);
    rec.symbol_name = r.text(3);
    rec.target = r.u64(4);
    rec.addend = r.i64(5);
    view.symbols->relocations.add(rec);
  }
}

void read_symbols(SqliteConnection& db, TypeRecordReader& records, BNBinaryView& view, int version) {
  if (version <= 3)
    read_symbol_rows(db, records, view);
  else
    read_symbol_runs(db, records, *view.symbols);
  auto b = db.prepare("SELECT address FROM blocked_data_variables");
  while (b.step()) view.symbols->data_variables.undefine(b.u64(0), false, true);
  auto c = db.prepare("SELECT address, text FROM comments");
  while (c.step()) view.symbols->comments[c.u64(0)] = c.text(1);
}

using TagsById = std::map<std::string, Rc<BNTag>>;

TagsById read_tags(SqliteConnection& db, BNBinaryView& view) {
  std::map<std::string, Rc<BNTagType>> types;
  auto t = db.prepare("SELECT id, name, icon, visible, registered FROM tag_types ORDER BY seq");
  while (t.step()) {
    auto type = make<BNTagType>();
    type->id = t.text(0);
    type->name = t.text(1);
    type->icon = t.text(2);
    type->visible = read_flag(t, 3);
    type->view = &view;
    types[type->id] = type;
    if (read_flag(t, 4)) view.symbols->tags.add_type(type);
  }
  TagsById tags;
  auto g = db.prepare("SELECT id, type_id, data FROM tags");
  while (g.step()) {
    auto tag = make<BNTag>();
    tag->id = g.text(0);
    auto it = types.find(g.text(1));
    if (it == types.end()) bad(fmt::format("tag '{}' has an unknown tag type", tag->id));
    tag->type = it->second;
    tag->data = g.text(2);
    tags[tag->id] = tag;
  }
  auto d = db.prepare("SELECT address, tag_id, user FROM data_tags ORDER BY seq");
  while (d.step()) {
    auto it = tags.find(d.text(1));
    if (it == tags.end()) bad("a data tag names an unknown tag");
    view.symbols->tags.add_data_tag(d.u64(0), it->second, read_flag(d, 2));
  }
  return tags;
}

void read_functions(SqliteConnection& db, TypeRecordReader& records, BNBinaryView& view, const TagsById& tags) {
  std::map<int64_t, Rc<BNFunction>> by_seq;
  auto f = db.prepare(
      "SELECT seq, start, platform, architecture, user, comment, user_type, auto_type FROM functions ORDER BY seq");
  while (f.step()) {
    auto fn = make<BNFunction>();
    fn->view = &view;
    fn->start = f.u64(1);
    fn->platform = read_platform(f, 2);
    fn->arch = read_arch(f, 3);
    fn->user = read_flag(f, 4);
    fn->comment = f.text(5);
    const auto what = [&] { return fmt::format("function at {:#x}", fn->start); };
    fn->user_type = records.read(f, 6, what);
    fn->auto_type = records.read(f, 7, what);
    by_seq[f.i64(0)] = fn;
    view.functions->add(fn);
  }
  auto find = [&](int64_t seq) -> BNFunction& {
    auto it = by_seq.find(seq);
    if (it == by_seq.end()) bad(fmt::format("a record names function {} which does not exist", seq));
    return *it->second;
  };
  auto c = db.prepare("SELECT function, address, text FROM function_comments");
  while (c.step()) find(c.i64(0)).address_comments[c.u64(1)] = c.text(2);
  auto t = db.prepare(
      "SELECT function, tag_id, user, at_address, architecture, address FROM function_tags ORDER BY seq");
  while (t.step()) {
    auto it = tags.find(t.text(1));
    if (it == tags.end()) bad("a function tag names an unknown tag");
    FunctionTag ft;
    ft.tag = it->second;
    ft.user = read_flag(t, 2);
    ft.at_address = read_flag(t, 3);
    ft.arch = read_arch(t, 4);
    ft.address = t.u64(5);
    find(t.i64(0)).tags.push_back(std::move(ft));
  }
  auto s = db.prepare("SELECT function, user, offset, name, type, confidence FROM stack_variables");
  while (s.step()) {
    BNFunction& fn = find(s.i64(0));
    StackVariable var;
    var.name = s.text(3);
    var.type = records.read(s, 4, [&] { return fmt::format("stack variable '{}'", var.name); });
    var.confidence = read_confidence(s, 5);
    (read_flag(s, 1) ? fn.user_stack : fn.auto_stack)[s.i64(2)] = std::move(var);
  }
}

void read_type_libraries(SqliteConnection& db, BNBinaryView& view) {
  auto s = db.prepare("SELECT document FROM type_libraries ORDER BY seq");
  while (s.step()) {
    std::string error;
    auto lib = type_library_from_json(parse_json(s.text(0), "type library"), error);
    if (!lib) bad(fmt::format("embedded type library: {}", error));
    view.type_libraries->add(std::move(lib));
  }
}

Rc<BNBinaryView> read_view(SqliteConnection& db, const Rc<BNFileMetadata>& file, const std::string& path) {
  const int version = check_format(db);
  // The bytes are read on their own, straight into place.
  auto f = db.prepare("SELECT path FROM original_file WHERE id = 1");
  if (!f.step()) bad("the database holds no original file");
  const std::string original = f.text(0);
  auto bytes = std::make_shared<std::vector<uint8_t>>(db.read_blob("original_file", "contents", 1));

  auto view = make<BNBinaryView>(file);
  {
    ViewLock lock(view->lock);
    read_layout(db, *view, bytes);
    TypeRecordReader records(db, version);
    read_types(db, records, *view, version);
    read_symbols(db, records, *view, version);
    const TagsById tags = read_tags(db, *view);
    read_functions(db, records, *view, tags);
    read_type_libraries(db, *view);
  }
  file->filename = path;
  file->original_filename = original;
  return view;
}

}  // namespace

Rc<BNBinaryView> read_database(const Rc<BNFileMetadata>& file, const std::string& path, std::string& error) {
  try {
    SqliteConnection db(path, false);
    try {
      return read_view(db, file, path);
    } catch (const DatabaseError& e) {
      // Every message names the row it is about.
      const std::string row = db.current_row();
      throw DatabaseError{row.empty() ? e.what : fmt::format("{} ({})", e.what, row)};
    }
  } catch (const DatabaseError& e) {
    error = printable_text(e.what);
    return nullptr;
  }
}

}  // namespace bncore
