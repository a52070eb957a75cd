// Databases: a view carrying one of everything survives a save and a load (also once the original
// binary is gone); damaged files are refused cleanly; failed saves leave nothing broken behind.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

#include "binaryninjaapi.h"
#include "commands.h"
#include "database_helpers.h"
#include "test_support.h"
#include "view_compare.h"

namespace {

using namespace BinaryNinja;
using tldb_test::aarch64_returns;
using tldb_test::decorate;
using tldb_test::exec;
using tldb_test::LogCapture;
using tldb_test::open_db;
using tldb_test::OpenView;
using tldb_test::query_int;
using tldb_test::TempDir;
namespace fs = std::filesystem;

const std::string kFixture = std::string(TLDB_FIXTURE_DIR) + "/libapp-aarch64.so";

using zbtest::run_command;

// The slots of the dynamic relocations, as llvm-readobj lists them (file addresses of a shared
// object loaded at its link address).
std::vector<uint64_t> relocation_offsets(const std::string& path) {
  const std::string listing = run_command(std::string(LLVM_READOBJ) + " --relocations " + path);
  std::vector<uint64_t> out;
  static const std::regex line(R"(^\s*0x([0-9A-Fa-f]+)\s+R_)");
  std::istringstream in(listing);
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) out.push_back(std::stoull(m[1].str(), nullptr, 16));
  }
  return out;
}

Ref<Function> function_named(BinaryView* view, const std::string& name) {
  for (const auto& f : view->GetAnalysisFunctionList()) {
    Ref<Symbol> s = f->GetSymbol();
    if (s && s->GetRawName() == name) return f;
  }
  return nullptr;
}

class DatabaseTest : public ::testing::Test {
protected:
  void SetUp() override {
    binary_ = dir_.path("libapp.so");
    fs::copy_file(kFixture, binary_);
    for (uint64_t offset : relocation_offsets(kFixture)) relocations_.push_back(offset);
    raw_binary_ = dir_.write("code.bin", aarch64_returns(64));
  }

  // The fixture shared object, decorated.
  Ref<BinaryView> decorated_elf() {
    Ref<BinaryView> view = Load(binary_, true, "{}");
    EXPECT_TRUE(view);
    if (!view) return nullptr;
    EXPECT_EQ(view->GetTypeName(), "ELF");
    decorate(view, function_named(view, "twice"), function_named(view, "sum"));
    return view;
  }

  // A raw view of AArch64 code for the linux-aarch64 platform, with two user functions, decorated.
  Ref<BinaryView> decorated_raw() { return tldb_test::decorated_raw_view(raw_binary_); }

  // The decorated fixture saved at `db`.
  void save_decorated(const std::string& db) {
    OpenView view(decorated_elf());
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->CreateDatabase(db, new SaveSettings()));
    EXPECT_EQ(view->GetFile()->GetFilename(), db);
  }

  // Saves, reopens (also once the original is gone and after a second save) and compares.
  void round_trip(BinaryView* original, const std::string& original_path) {
    const std::string db = dir_.path("app.bndb");
    const auto entries = dir_.entries().size();
    ASSERT_TRUE(original->CreateDatabase(db, new SaveSettings()));
    EXPECT_EQ(dir_.entries().size(), entries + 1);  // the database, no temporary

    OpenView reopened(Load(db, false, "{}"));
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->GetFile()->GetFilename(), db);
    EXPECT_EQ(reopened->GetFile()->GetOriginalFilename(), original_path);
    tldb_test::expect_views_equal(original, reopened.get(), relocations_);

    // The original binary is not needed: its bytes are in the database.
    fs::remove(original_path);
    OpenView without_binary(Load(db, false, "{}"));
    ASSERT_TRUE(without_binary);
    EXPECT_EQ(without_binary->GetFile()->GetOriginalFilename(), original_path);
    tldb_test::expect_views_equal(original, without_binary.get(), relocations_);

    // A database saved from a reopened view is the same again.
    const std::string second = dir_.path("again.bndb");
    ASSERT_TRUE(without_binary->CreateDatabase(second, new SaveSettings()));
    OpenView third(Load(second, false, "{}"));
    ASSERT_TRUE(third);
    EXPECT_EQ(third->GetFile()->GetOriginalFilename(), original_path);
    tldb_test::expect_views_equal(original, third.get(), relocations_);
  }

  TempDir dir_;
  std::string binary_;
  std::string raw_binary_;
  std::vector<uint64_t> relocations_;
};

TEST_F(DatabaseTest, RawViewRoundTripRestoresEveryObject) {
  OpenView original(decorated_raw());
  ASSERT_TRUE(original);
  round_trip(original.get(), raw_binary_);
}

// What the view does not show is saved too: an auto variable under a user one comes back when the
// user one goes, and an address where auto variables were refused keeps refusing them.
TEST_F(DatabaseTest, HiddenAndRefusedDataVariablesSurviveReopening) {
  OpenView original(decorated_raw());
  ASSERT_TRUE(original);
  const uint64_t hidden = original->GetStart() + 0x48;
  const uint64_t refused = original->GetStart() + 0x58;
  original->DefineDataVariable(hidden, Confidence<Ref<Type>>(Type::IntegerType(2, false), 120));
  original->DefineUserDataVariable(hidden, Confidence<Ref<Type>>(Type::IntegerType(4, true), 255));
  original->DefineDataVariable(refused, Confidence<Ref<Type>>(Type::IntegerType(1, false), 255));
  original->UndefineDataVariable(refused, true);
  const std::string path = dir_.path("hidden.bndb");
  ASSERT_TRUE(original->CreateDatabase(path, new SaveSettings()));

  OpenView reopened(Load(path, false, "{}"));
  ASSERT_TRUE(reopened);
  DataVariable var;
  ASSERT_TRUE(reopened->GetDataVariableAtAddress(hidden, var));
  EXPECT_EQ(var.type->GetWidth(), 4u);
  reopened->UndefineUserDataVariable(hidden);
  ASSERT_TRUE(reopened->GetDataVariableAtAddress(hidden, var));
  EXPECT_EQ(var.type->GetWidth(), 2u);
  EXPECT_EQ(var.type.GetConfidence(), 120);
  EXPECT_TRUE(var.autoDiscovered);

  reopened->DefineDataVariable(refused, Confidence<Ref<Type>>(Type::IntegerType(1, false), 255));
  EXPECT_FALSE(reopened->GetDataVariableAtAddress(refused, var));
}

TEST_F(DatabaseTest, ElfViewRoundTripRestoresEveryObject) {
  OpenView original(decorated_elf());
  ASSERT_TRUE(original);
  // The fixture has relocated slots, so the comparison covers relocation records.
  ASSERT_FALSE(relocations_.empty());
  size_t recorded = 0;
  for (uint64_t address : relocations_) recorded += original->GetRelocationsAt(address).size();
  ASSERT_GT(recorded, 0u);
  round_trip(original.get(), binary_);
}

TEST_F(DatabaseTest, ReopenedViewParsesWithItsAttachedLibrary) {
  const std::string db = dir_.path("app.bndb");
  save_decorated(db);
  OpenView view(Load(db, false, "{}"));
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->GetTypeLibrary("small"));
  QualifiedNameAndType result;
  std::string errors;
  ASSERT_TRUE(view->ParseTypeString("handle_t h", result, errors, {}, true)) << errors;
  EXPECT_EQ(result.type->GetString(), "handle_t");
}

TEST_F(DatabaseTest, DamagedOrForeignFilesOpenAsNoView) {
  const std::string good = dir_.path("good.bndb");
  save_decorated(good);
  const std::string bytes = tldb_test::read_text(good);
  ASSERT_GT(bytes.size(), 8192u);

  const std::string truncated = dir_.write("truncated.bndb", bytes.substr(0, bytes.size() / 2));
  const std::string text = dir_.write("notes.bndb", "this is a text file, not a database\n");
  std::string zeroed_bytes = bytes;
  std::fill(zeroed_bytes.begin() + 4096, zeroed_bytes.begin() + 8192, '\0');
  const std::string zeroed = dir_.write("zeroed.bndb", zeroed_bytes);

  // A copy of the good database changed by `sql`.
  const auto edited = [&](const std::string& name, const char* sql) {
    const std::string path = dir_.path(name);
    fs::copy_file(good, path);
    sqlite3* db = open_db(path);
    exec(db, sql);
    sqlite3_close(db);
    return path;
  };
  const std::string version = edited("version.bndb", "UPDATE meta SET value = '99' WHERE key = 'schema_version'");
  const std::string foreign = dir_.path("foreign.bndb");
  sqlite3* db = open_db(foreign);
  exec(db, "CREATE TABLE things(x); INSERT INTO things VALUES (1)");
  sqlite3_close(db);
  const std::string bad_type = edited("bad_type.bndb", "UPDATE types SET type = '{\"class\": 4}'");
  const std::string bad_segment = edited("bad_segment.bndb", "UPDATE segments SET data_offset = 1000000000");
  const std::string with_view = edited(
      "with_view.bndb",
      "CREATE VIEW slow AS WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n");
  const std::string bad_record = edited("bad_record.bndb", "UPDATE type_records SET type = '{\"class\": 4}'");
  // A data variable (flags 0, address 0) of type record 999999 (LEB128 bf 84 3d).
  const std::string dangling_record =
      edited("dangling_record.bndb", "UPDATE data_variable_runs SET records = x'0000bf843d'");
  const std::string stray_bytes = edited(
      "stray_bytes.bndb", "INSERT INTO written_bytes(address, data) VALUES (0x7fffffffff000000, x'c0ffee')");

  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {with_view, "holds a view 'slow'"},
      {stray_bytes, "outside the view's memory"},
      {truncated, ""},  // SQLite's own words for a short file vary; a clean refusal is what counts
      {text, "not a database"},
      {zeroed, ""},
      {version, "schema version '99'"},
      {foreign, "not a database of this host"},
      {bad_type, "type '"},
      {bad_record, "type record 1: "},
      {dangling_record, "data variable 1 of the run: type record 999999 does not exist (table 'data_variable_runs', row 1)"},
      {bad_segment, "outside the original file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LogCapture log;
    Ref<BinaryView> view = Load(c.path, false, "{}");
    EXPECT_FALSE(view);
    if (view) view->GetFile()->Close();
    EXPECT_NE(log.all().find("Can't load database '" + c.path + "'"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find(c.reason), std::string::npos) << log.all();
  }
}

// A binary opened by a relative name is found again from a database opened elsewhere.
TEST_F(DatabaseTest, RelativeOriginalNameIsStoredAbsolute) {
  const fs::path start = fs::current_path();
  fs::current_path(dir_.path(""));
  Ref<BinaryView> view = Load("libapp.so", false, "{}");
  const bool saved = view && view->CreateDatabase("relative.bndb", new SaveSettings());
  if (view) view->GetFile()->Close();
  fs::current_path(start);
  ASSERT_TRUE(saved);

  OpenView reopened(Load(dir_.path("relative.bndb"), false, "{}"));
  ASSERT_TRUE(reopened);
  EXPECT_EQ(fs::path(reopened->GetFile()->GetOriginalFilename()), fs::path(binary_).lexically_normal());
}

// Variables sharing a type, as one object or as equal types made one by one, share one stored
// type; what is saved reads back the same.
TEST_F(DatabaseTest, EqualTypesAreStoredOnce) {
  OpenView original(decorated_raw());
  ASSERT_TRUE(original);
  const std::string before = dir_.path("before.bndb");
  ASSERT_TRUE(original->CreateDatabase(before, new SaveSettings()));
  Ref<Type> shared = Type::PointerType(original->GetDefaultArchitecture(), Type::IntegerType(2, false));
  for (uint64_t i = 0; i < 200; ++i) {
    Ref<Type> type = i % 2 ? shared : Type::PointerType(original->GetDefaultArchitecture(), Type::IntegerType(2, false));
    original->DefineDataVariable(original->GetStart() + 0x100 + 8 * i, type);
  }
  const std::string after = dir_.path("after.bndb");
  ASSERT_TRUE(original->CreateDatabase(after, new SaveSettings()));

  sqlite3* db = open_db(before);
  const int64_t records_before = query_int(db, "SELECT count(*) FROM type_records");
  sqlite3_close(db);
  db = open_db(after);
  // One record for the pointer, one for the integer it points to.
  EXPECT_EQ(query_int(db, "SELECT count(*) FROM type_records"), records_before + 2);
  sqlite3_close(db);
  OpenView reopened(Load(after, false, "{}"));
  ASSERT_TRUE(reopened);
  tldb_test::expect_views_equal(original.get(), reopened.get(), relocations_);
}

// Types are defined in the order of their ids whatever order their rows are stored in: of two
// rows that carry one name (a file edited by hand), the later id keeps it.
TEST_F(DatabaseTest, TypesOpenInTheOrderOfTheirIdsWhateverTheirStoredOrder) {
  const std::string saved = dir_.path("types.bndb");
  {
    OpenView view(Load(raw_binary_, false, "{}"));
    ASSERT_TRUE(view);
    for (const char* id : {"id-c", "id-a", "id-b", "id-d"})
      view->DefineType(id, QualifiedName(std::string("T_") + id), Type::IntegerType(4, true));
    ASSERT_TRUE(view->CreateDatabase(saved, new SaveSettings()));
  }
  // The stored order reversed, and "id-b" and "id-d" given the name of "id-c".
  const char* reverse = "CREATE TABLE stored AS SELECT * FROM types ORDER BY id DESC; DELETE FROM types; "
                        "INSERT INTO types SELECT * FROM stored; DROP TABLE stored";
  const char* one_name = "UPDATE types SET name = (SELECT name FROM types WHERE id = 'id-c') WHERE id IN ('id-b', 'id-d')";
  struct Case {
    const char* name;
    std::vector<const char*> edits;
    std::vector<std::pair<std::string, std::string>> expected;  // id, name
  };
  const Case cases[] = {
      {"as saved", {}, {{"id-a", "T_id-a"}, {"id-b", "T_id-b"}, {"id-c", "T_id-c"}, {"id-d", "T_id-d"}}},
      {"reversed", {reverse}, {{"id-a", "T_id-a"}, {"id-b", "T_id-b"}, {"id-c", "T_id-c"}, {"id-d", "T_id-d"}}},
      {"one name", {one_name}, {{"id-a", "T_id-a"}, {"id-d", "T_id-c"}}},
      {"one name, reversed", {one_name, reverse}, {{"id-a", "T_id-a"}, {"id-d", "T_id-c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.path(std::string(c.name) + ".bndb");
    fs::copy_file(saved, path);
    sqlite3* db = open_db(path);
    for (const char* sql : c.edits) exec(db, sql);
    sqlite3_close(db);
    OpenView view(Load(path, false, "{}"));
    ASSERT_TRUE(view);
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [name, type] : view->GetTypes()) found.emplace_back(view->GetTypeId(name), name.GetString());
    EXPECT_EQ(found, c.expected);
  }
}

TEST_F(DatabaseTest, SaveIntoMissingDirectoryFailsAndLeavesNothing) {
  OpenView view(Load(binary_, false, "{}"));
  ASSERT_TRUE(view);
  const auto before = dir_.entries();
  LogCapture log;
  const std::string target = dir_.path("missing/sub/app.bndb");
  EXPECT_FALSE(view->CreateDatabase(target, new SaveSettings()));
  EXPECT_NE(log.all().find("Can't save database '" + target + "'"), std::string::npos) << log.all();
  EXPECT_EQ(dir_.entries(), before);
  EXPECT_FALSE(fs::exists(dir_.path("missing")));
  EXPECT_EQ(view->GetFile()->GetFilename(), binary_);
}

// A save that fails while writing (here: the file-size limit is hit) over the very database the
// view was opened from leaves that database as it was.
TEST_F(DatabaseTest, FailedSaveOverTheInputKeepsIt) {
  const std::string db = dir_.path("app.bndb");
  save_decorated(db);
  const std::string before = tldb_test::read_text(db);
  const auto entries = dir_.entries();

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Ref<BinaryView> view = Load(db, false, "{}");
    if (!view) _exit(2);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const bool saved = view->CreateDatabase(db, new SaveSettings());
    _exit(saved ? 3 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the limited save should have failed";

  EXPECT_EQ(tldb_test::read_text(db), before);
  EXPECT_EQ(dir_.entries(), entries);
  OpenView view(Load(db, false, "{}"));
  ASSERT_TRUE(view);

  // Without the limit, saving over the input works and gives the same view.
  ASSERT_TRUE(view->CreateDatabase(db, new SaveSettings()));
  OpenView again(Load(db, false, "{}"));
  ASSERT_TRUE(again);
  tldb_test::expect_views_equal(view.get(), again.get(), relocations_);
}

TEST_F(DatabaseTest, BnrunSavesTheViewAfterItsCommands) {
  const std::string db = dir_.path("from_bnrun.bndb");
  const std::string command = std::string(BNRUN_EXE) + " --save-db " + db + " " + binary_ + " 2>&1";
  const std::string output = run_command(command + "; echo \"exit=$?\"");
  EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
  OpenView view(Load(db, false, "{}"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->GetTypeName(), "ELF");
  EXPECT_EQ(view->GetFile()->GetOriginalFilename(), binary_);
  EXPECT_FALSE(view->GetAnalysisFunctionList().empty());

  const std::string missing = dir_.path("nowhere/x.bndb");
  const std::string failed =
      run_command(std::string(BNRUN_EXE) + " --save-db " + missing + " " + binary_ + " 2>&1; echo \"exit=$?\"");
  EXPECT_NE(failed.find("exit=1"), std::string::npos) << failed;
  EXPECT_NE(failed.find("Can't save database"), std::string::npos) << failed;
}

}  // namespace
