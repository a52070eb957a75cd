// Database schemas: files written by earlier versions of the host still open as they were saved,
// and the type records of today's files are read without trusting them: every count is bounded by
// the bytes there are, a dangling or self-containing record is refused naming the record, and a
// type nested deeper than a reader accepts is refused when saving as well as when reading.
//
// schema2.bndb was written by the host when type records and type names were JSON texts (schema
// version 2), from decorated_raw_view() over 64 AArch64 `ret` instructions, and compacted.
// schema3.bndb was written by the host when each symbol, data variable and relocation was a row of
// its own (schema version 3), from the same view with the symbols, relocations and data variable
// ThirdSchemaDatabaseOpensAsSaved lists added, and compacted.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "database_helpers.h"
#include "test_support.h"
#include "view_compare.h"

namespace {

using namespace BinaryNinja;
using tldb_test::exec;
using tldb_test::LogCapture;
using tldb_test::open_db;
using tldb_test::OpenView;
using tldb_test::query_int;
namespace fs = std::filesystem;

const std::string kSecondSchema = std::string(ZB_SOURCE_DIR) + "/tests/fixtures/host_typelib_db/schema2.bndb";
const std::string kThirdSchema = std::string(ZB_SOURCE_DIR) + "/tests/fixtures/host_typelib_db/schema3.bndb";

// A nested type's record id in a JSON type record: group 1 is the key, group 2 the id.
const std::regex& nested_type_id() {
  static const std::regex id(R"(([{,]"type":)(-?[0-9]+))");
  return id;
}

// The JSON records of `db` with the nested types each refers to by id written out in full: the
// text the first schema kept for a type.
std::map<int64_t, std::string> expanded_type_records(sqlite3* db) {
  std::map<int64_t, std::string> texts;
  sqlite3_stmt* s = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT id, type FROM type_records ORDER BY id", -1, &s, nullptr), SQLITE_OK);
  // Records only refer to earlier ones, so one pass in id order expands everything.
  const std::regex& nested = nested_type_id();
  while (s && sqlite3_step(s) == SQLITE_ROW) {
    const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), nested), end; it != end; ++it) {
      out.append(last, (*it)[0].first);
      out += (*it)[1].str() + texts.at(std::stoll((*it)[2].str()));
      last = (*it)[0].second;
    }
    out.append(last, text.cend());
    texts[sqlite3_column_int64(s, 0)] = out;
  }
  sqlite3_finalize(s);
  return texts;
}

// Rewrites a database of the second schema to the first: each type column holds its type's
// whole JSON text instead of a record id, and there are no records.
void rewrite_to_first_schema(const std::string& path) {
  sqlite3* db = open_db(path);
  exec(db, "CREATE TABLE full_types(id INTEGER PRIMARY KEY, type TEXT NOT NULL)");
  sqlite3_stmt* insert = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO full_types(id, type) VALUES (?1, ?2)", -1, &insert, nullptr), SQLITE_OK);
  for (const auto& [id, text] : expanded_type_records(db)) {
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_text(insert, 2, text.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  for (const char* table_column : {"types.type", "data_variables.type", "functions.user_type", "functions.auto_type",
                                   "stack_variables.type"}) {
    const std::string tc = table_column;
    const std::string table = tc.substr(0, tc.find('.')), column = tc.substr(tc.find('.') + 1);
    const std::string sql = "UPDATE " + table + " SET " + column + " = (SELECT f.type FROM full_types f WHERE f.id = " +
                            table + "." + column + ")";
    exec(db, sql.c_str());
  }
  exec(db, "DROP TABLE type_records; DROP TABLE full_types; UPDATE meta SET value = '1' WHERE key = 'schema_version'");
  EXPECT_GT(query_int(db, "SELECT count(*) FROM data_variables WHERE typeof(type) = 'text'"), 0);
  sqlite3_close(db);
}

std::string schema_version(const std::string& path) {
  sqlite3* db = open_db(path);
  sqlite3_stmt* s = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = 'schema_version'", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW)
    out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// The view opened from `path` must be refused with a message naming the file and `reason`.
void expect_refused(const std::string& path, const std::string& reason) {
  SCOPED_TRACE(path);
  LogCapture log;
  Ref<BinaryView> view = Load(path, false, "{}");
  EXPECT_FALSE(view);
  if (view) view->GetFile()->Close();
  EXPECT_NE(log.all().find("Can't load database '" + path + "'"), std::string::npos) << log.all();
  EXPECT_NE(log.all().find(reason), std::string::npos) << log.all();
}

Ref<Type> pointer_chain(Ref<Architecture> arch, int levels) {
  Ref<Type> type = Type::IntegerType(4, true);
  for (int i = 0; i < levels; ++i) type = Type::PointerType(arch, type);
  return type;
}

class DatabaseSchemaTest : public ::testing::Test {
protected:
  void SetUp() override {
    second_ = dir_.path("second.bndb");
    fs::copy_file(kSecondSchema, second_);
    ASSERT_EQ(schema_version(second_), "2");
  }

  // The view of the second-schema fixture saved again as a database of today's schema.
  std::string saved_again(const std::string& name) {
    const std::string path = dir_.path(name);
    OpenView view(Load(second_, false, "{}"));
    EXPECT_TRUE(view);
    if (view) {
      EXPECT_TRUE(view->CreateDatabase(path, new SaveSettings()));
    }
    return path;
  }

  tldb_test::TempDir dir_;
  std::string second_;
};

// What the decorating steps put into the view comes back from the old file.
TEST_F(DatabaseSchemaTest, SecondSchemaDatabaseOpensAsSaved) {
  OpenView view(Load(second_, false, "{}"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetDefaultPlatform()->GetName(), "linux-aarch64");

  Ref<Type> record = view->GetTypeByName(QualifiedName("record_t"));
  ASSERT_TRUE(record && record->GetStructure());
  const auto members = record->GetStructure()->GetMembers();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[1].name, "flags");
  EXPECT_EQ(members[1].offset, 4u);  // bit 36: byte 4, bit 4
  EXPECT_EQ(members[1].bitPosition, 4);
  EXPECT_EQ(members[1].bitWidth, 3);
  Ref<Type> mode = view->GetTypeByName(QualifiedName("mode_t"));
  ASSERT_TRUE(mode && mode->GetEnumeration());
  const auto values = mode->GetEnumeration()->GetMembers();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[1].value, 0x8000000000000000ull);
  EXPECT_FALSE(view->IsTypeAutoDefined(QualifiedName("record_t")));
  EXPECT_TRUE(view->IsTypeAutoDefined(QualifiedName("mode_t")));

  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(view->GetStart() + 0x30, var));
  EXPECT_EQ(var.type->GetString(), "uint64_t");
  EXPECT_EQ(var.type.GetConfidence(), 250);
  ASSERT_TRUE(view->GetDataVariableAtAddress(view->GetStart() + 0x38, var));
  EXPECT_EQ(var.type->GetString(), "char[4]");
  EXPECT_TRUE(var.autoDiscovered);

  Ref<Function> twice = view->GetAnalysisFunction(view->GetDefaultPlatform(), 0x40);
  ASSERT_TRUE(twice);
  EXPECT_TRUE(twice->HasUserType());
  EXPECT_EQ(twice->GetType()->GetString(), "code_t (handle_t h, struct record_t* r)");
  EXPECT_EQ(twice->GetComment(), "multiplies by two");
  EXPECT_EQ(view->GetCommentForAddress(0x80), "adds the table");
  EXPECT_EQ(view->ReadBuffer(0x84, 4), (std::vector<uint8_t>{0x1f, 0x20, 0x03, 0xd5}));
  ASSERT_TRUE(view->GetTypeLibrary("small"));

  // Saved again, it is a database of today's schema holding the same view.
  const std::string again = saved_again("again.bndb");
  EXPECT_EQ(schema_version(again), "4");
  OpenView reopened(Load(again, false, "{}"));
  ASSERT_TRUE(reopened);
  tldb_test::expect_views_equal(view.get(), reopened.get(), {});
}

// A database of the first schema, which kept each type's whole text where it is used, opens as
// the same view as the second-schema file it was made from.
TEST_F(DatabaseSchemaTest, FirstSchemaDatabaseOpensAsSaved) {
  const std::string first = dir_.path("first.bndb");
  fs::copy_file(second_, first);
  rewrite_to_first_schema(first);
  ASSERT_EQ(schema_version(first), "1");

  OpenView expected(Load(second_, false, "{}"));
  ASSERT_TRUE(expected);
  OpenView view(Load(first, false, "{}"));
  ASSERT_TRUE(view);
  tldb_test::expect_views_equal(expected.get(), view.get(), {});
}

// Symbols with names of their own, ordinals and name spaces, several at one address, and
// relocations with and without a symbol, two at one slot and with extreme values, come back from a
// file that kept a row for each, and again from the same view saved in today's schema.
TEST_F(DatabaseSchemaTest, ThirdSchemaDatabaseOpensAsSaved) {
  const std::string third = dir_.path("third.bndb");
  fs::copy_file(kThirdSchema, third);
  ASSERT_EQ(schema_version(third), "3");
  OpenView view(Load(third, false, "{}"));
  ASSERT_TRUE(view);

  struct ExpectedSymbol {
    const char *raw, *short_name, *full;
    BNSymbolType type;
    BNSymbolBinding binding;
    uint64_t address, ordinal;
    NameSpace name_space;
    bool user;
  };
  const NameSpace standard("BNINTERNALNAMESPACE");  // the default one
  const ExpectedSymbol symbols[] = {
      {"data_label", "data_label", "data_label", DataSymbol, LocalBinding, 0x10, 7, NameSpace("other"), false},
      {"doubler", "doubler", "doubler", FunctionSymbol, GlobalBinding, 0x40, 0, standard, true},
      {"_ZN2ns5tableE", "table", "ns::table", DataSymbol, GlobalBinding, 0x90, 0, standard, false},
      {"__imp_open", "open", "open", ImportedFunctionSymbol, NoBinding, 0xa0, 12, NameSpace("lib.so"), false},
      {"first", "first", "first", DataSymbol, WeakBinding, 0xb0, 0, standard, false},
      {"second", "second", "second", DataSymbol, GlobalBinding, 0xb0, 0, standard, false},
      {"second", "short only", "full_only", DataSymbol, GlobalBinding, 0xb0, 0, standard, true},
      {"ext", "ext", "ext", ExternalSymbol, NoBinding, 0xc0, 0, NameSpace(std::vector<std::string>{"a", "b"}), false},
      {"unnamed_raw", "", "", DataSymbol, NoBinding, 0xc8, 0, standard, false},
  };
  const auto listed = view->GetSymbols();
  ASSERT_EQ(listed.size(), std::size(symbols));
  for (const ExpectedSymbol& e : symbols) {
    SCOPED_TRACE(e.short_name);
    const auto same = [&](const Ref<Symbol>& s) {
      return s->GetRawName() == e.raw && s->GetAddress() == e.address && s->IsAutoDefined() == !e.user;
    };
    const auto it = std::find_if(listed.begin(), listed.end(), same);
    ASSERT_NE(it, listed.end());
    const Ref<Symbol>& s = *it;
    EXPECT_EQ(s->GetShortName(), e.short_name);
    EXPECT_EQ(s->GetFullName(), e.full);
    EXPECT_EQ(s->GetType(), e.type);
    EXPECT_EQ(s->GetBinding(), e.binding);
    EXPECT_EQ(s->GetOrdinal(), e.ordinal);
    EXPECT_EQ(s->GetNameSpace(), e.name_space);
  }
  // The user's symbol names its address.
  EXPECT_EQ(view->GetSymbolByAddress(0xb0, standard)->GetShortName(), "short only");

  struct ExpectedRelocation {
    uint64_t address, size;
    uint32_t type;
    const char* symbol;
    uint64_t target;
    int64_t addend;
  };
  const ExpectedRelocation relocations[] = {
      {0x20, 0x100000000ull, 0xfffffffeu, "sym with space", UINT64_MAX, INT64_MIN},
      {0x90, 8, 1027, "", 0x40, 0x40},
      {0x98, 8, 1025, "memcpy", 0x1000, -8},
      {0x98, 4, 257, "", 0xffffffff, 0},
      {0xa8, 8, 1026, "memcpy", 0x2000, 0},
  };
  std::vector<Relocation> found;
  for (uint64_t address : {0x20, 0x90, 0x98, 0xa8})
    for (const Relocation& r : view->GetRelocationsAt(address)) found.push_back(r);
  ASSERT_EQ(found.size(), std::size(relocations));
  for (size_t i = 0; i < found.size(); ++i) {
    SCOPED_TRACE(i);
    const ExpectedRelocation& e = relocations[i];
    EXPECT_EQ(found[i].address, e.address);
    EXPECT_EQ(found[i].size, e.size);
    EXPECT_EQ(found[i].type, e.type);
    EXPECT_EQ(found[i].symbolName, e.symbol);
    EXPECT_EQ(found[i].target, e.target);
    EXPECT_EQ(found[i].addend, e.addend);
  }
  DataVariable var;
  ASSERT_TRUE(view->GetDataVariableAtAddress(0x90, var));
  EXPECT_EQ(var.type->GetString(), "void*");

  const std::string again = dir_.path("again.bndb");
  ASSERT_TRUE(view->CreateDatabase(again, new SaveSettings()));
  EXPECT_EQ(schema_version(again), "4");
  OpenView reopened(Load(again, false, "{}"));
  ASSERT_TRUE(reopened);
  tldb_test::expect_views_equal(view.get(), reopened.get(), {0x20, 0x90, 0x98, 0xa8});
}

// A record whose nested type is (through the others) the record itself is refused, not followed
// forever, in each schema that has records.
TEST_F(DatabaseSchemaTest, TypeRecordContainingItselfIsRefused) {
  // Second schema: a JSON record whose first nested id is turned into its own.
  const std::string second = dir_.path("looped.bndb");
  fs::copy_file(second_, second);
  sqlite3* db = open_db(second);
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, type FROM type_records ORDER BY id", -1, &s, nullptr), SQLITE_OK);
  int64_t id = 0;
  std::string looped;
  while (looped.empty() && sqlite3_step(s) == SQLITE_ROW) {
    id = sqlite3_column_int64(s, 0);
    const std::string text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
    std::smatch m;
    if (std::regex_search(text, m, nested_type_id()))
      looped = m.prefix().str() + m[1].str() + std::to_string(id) + m.suffix().str();
  }
  sqlite3_finalize(s);
  ASSERT_FALSE(looped.empty()) << "no record with a nested type";
  sqlite3_stmt* update = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE type_records SET type = ?1 WHERE id = ?2", -1, &update, nullptr), SQLITE_OK);
  sqlite3_bind_text(update, 1, looped.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(update, 2, id);
  EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
  sqlite3_finalize(update);
  sqlite3_close(db);
  expect_refused(second, "type record " + std::to_string(id) + " contains itself");

  // Today's schema: every record moved one row up. A record written right after the type nested
  // in it (nested types are written first) then refers to its own row.
  const std::string current = saved_again("current.bndb");
  db = open_db(current);
  exec(db,
       "UPDATE type_records SET type = (SELECT t.type FROM type_records t WHERE t.id = type_records.id + 1) "
       "WHERE id < (SELECT max(id) FROM type_records)");
  sqlite3_close(db);
  expect_refused(current, "contains itself");
  expect_refused(current, "table 'type_records', row ");
}

// Damaged type records of today's schema: each is refused with a message naming the record.
TEST_F(DatabaseSchemaTest, DamagedTypeRecordsAreRefused) {
  const std::string good = saved_again("good.bndb");
  struct Case {
    const char* name;
    const char* sql;
    const char* reason;
  };
  // An enumeration record up to its member count: class 5, width 4, alignment 4, three flags with
  // confidences, no alternate name, an empty registered name, no architecture, the enumeration
  // part, pointer reference kind, no elements.
  const Case cases[] = {
      {"empty", "UPDATE type_records SET type = x'' WHERE id = 1", "type record 1: type class: the record ends"},
      {"count", "UPDATE type_records SET type = x'05040400000000000000000000040000' || x'ffffffff0f' WHERE id = 1",
       "type record 1: enumeration members: 4294967295 items do not fit in the 0 bytes left"},
      {"overlong", "UPDATE type_records SET type = x'05ffffffffffffffffff7f' WHERE id = 1",
       "type record 1: type width: the number does not fit in 64 bits"},
      {"trailing", "UPDATE type_records SET type = type || x'00' WHERE id = 1",
       "type record 1: 1 bytes after the end of the record"},
      {"sequence", "UPDATE type_records SET id = 1000000 WHERE id = (SELECT max(id) FROM type_records)",
       "type record 1000000 is out of sequence"},
      {"dangling", "UPDATE data_variable_runs SET records = x'0000bf843d'", "type record 999999 does not exist"},
      {"name", "UPDATE types SET name = x'05'", "type name: 5 items do not fit"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.path(std::string(c.name) + ".bndb");
    fs::copy_file(good, path);
    sqlite3* db = open_db(path);
    exec(db, c.sql);
    sqlite3_close(db);
    expect_refused(path, c.reason);
  }
}

// Types nested as deep as a reader accepts are saved and read back; one level more is refused
// when saving, with nothing written, and when reading a file that holds it.
TEST_F(DatabaseSchemaTest, TypesNestedTooDeeplyAreRefusedBothWays) {
  OpenView view(Load(second_, false, "{}"));
  ASSERT_TRUE(view);
  const uint64_t at = view->GetStart() + 0x100;
  view->DefineUserDataVariable(at, pointer_chain(view->GetDefaultArchitecture(), 256));
  const std::string deepest = dir_.path("deepest.bndb");
  ASSERT_TRUE(view->CreateDatabase(deepest, new SaveSettings()));
  {
    OpenView reopened(Load(deepest, false, "{}"));
    ASSERT_TRUE(reopened);
    DataVariable var;
    ASSERT_TRUE(reopened->GetDataVariableAtAddress(at, var));
    EXPECT_EQ(var.type->GetString(), "int32_t" + std::string(256, '*'));
  }

  view->DefineUserDataVariable(at, pointer_chain(view->GetDefaultArchitecture(), 257));
  const auto entries = dir_.entries();
  LogCapture log;
  EXPECT_FALSE(view->CreateDatabase(dir_.path("deeper.bndb"), new SaveSettings()));
  EXPECT_NE(log.all().find("data variable at 0x100: its type can't be stored: types nested more than 256 deep"),
            std::string::npos)
      << log.all();
  EXPECT_EQ(dir_.entries(), entries);

  // The same one level more, written into the file: one more pointer record on top of the
  // deepest pointer's, made from it (a pointer record ends with its target's id, then the
  // target's confidence).
  sqlite3* db = open_db(deepest);
  const int64_t deep = tldb_test::stored_variable_types(db).at(256);
  const int64_t added = query_int(db, "SELECT max(id) FROM type_records") + 1;
  sqlite3_stmt* s = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT type FROM type_records WHERE id = ?1", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_int64(s, 1, deep);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  const auto* bytes = static_cast<const uint8_t*>(sqlite3_column_blob(s, 0));
  std::vector<uint8_t> record(bytes, bytes + sqlite3_column_bytes(s, 0));
  sqlite3_finalize(s);
  // Nested types are written first: the deepest pointer's target is the record before it. Both
  // ids take two bytes of LEB128.
  const auto leb128 = [](int64_t id) { return std::vector<uint8_t>{uint8_t((id & 0x7f) | 0x80), uint8_t(id >> 7)}; };
  ASSERT_TRUE(deep - 1 >= 128 && deep < 16384) << deep;
  ASSERT_GE(record.size(), 3u);
  ASSERT_EQ(std::vector<uint8_t>(record.end() - 3, record.end() - 1), leb128(deep - 1));
  const std::vector<uint8_t> target = leb128(deep);
  std::copy(target.begin(), target.end(), record.end() - 3);
  ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT INTO type_records(id, type) VALUES (?1, ?2)", -1, &s, nullptr), SQLITE_OK);
  sqlite3_bind_int64(s, 1, added);
  sqlite3_bind_blob(s, 2, record.data(), int(record.size()), SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
  sqlite3_finalize(s);
  sqlite3_close(db);
  expect_refused(deepest, "type record " + std::to_string(added) + ": types nested more than 256 deep");
}

}  // namespace
