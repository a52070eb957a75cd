// What the host says about a database it cannot open: the message names the file and the row at
// fault, prints the file's texts (and the file's own name) with control and invisible characters
// escaped, and explains a database another program left half-changed instead of reporting a write.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "binaryninjaapi.h"
#include "database_helpers.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
using tldb_test::exec;
using tldb_test::LogCapture;
using tldb_test::open_db;
using tldb_test::OpenView;
namespace fs = std::filesystem;

class DatabaseMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string code = dir_.write("code.bin", tldb_test::aarch64_returns(64));
    good_ = dir_.path("good.bndb");
    OpenView view(tldb_test::decorated_raw_view(code));
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->CreateDatabase(good_, new SaveSettings()));
  }

  // A copy of the good database named `name`, changed by `sql`.
  std::string edited(const std::string& name, const std::string& sql) {
    const std::string path = dir_.path(name);
    fs::copy_file(good_, path);
    sqlite3* db = open_db(path);
    exec(db, sql.c_str());
    sqlite3_close(db);
    return path;
  }

  // The messages logged while the database at `path` fails to open.
  static std::string refusal(const std::string& path) {
    LogCapture log;
    Ref<BinaryView> view = Load(path, false, "{}");
    EXPECT_FALSE(view) << path;
    if (view) view->GetFile()->Close();
    return log.all();
  }

  tldb_test::TempDir dir_;
  std::string good_;
};

TEST_F(DatabaseMessagesTest, EveryRefusalNamesTheDatabaseAndTheRow) {
  struct Case {
    const char* name;
    const char* sql;
    const char* message;
  };
  const Case cases[] = {
      // The first symbol record: flags, then the type.
      {"symbol", "UPDATE symbol_runs SET records = x'0063' || substr(records, 3)",
       "symbol 1 of the run: symbol type: 99 is out of range (at most 8) (table 'symbol_runs', row 1)"},
      {"variable", "UPDATE data_variable_runs SET records = x'07' || substr(records, 2)",
       "data variable 1 of the run: data variable flags 0x7 are not valid (table 'data_variable_runs', row 1)"},
      // A run cut inside its first record, after the flags, type and binding.
      {"cut", "UPDATE symbol_runs SET records = substr(records, 1, 3)",
       "symbol 1 of the run: symbol address: the record ends before it (table 'symbol_runs', row 1)"},
      // Relocations at 8 (a difference of 8, zig-zagged 0x10) and 16: the second one's symbol
      // name claims 255 bytes where the run has 3 left.
      {"relocation", "INSERT INTO relocation_runs(seq, records) VALUES (0, x'100803000000100803ff01010203')",
       "relocation 2 of the run: relocation symbol: 255 items do not fit in the 3 bytes left "
       "(table 'relocation_runs', row 1)"},
      {"tag", "UPDATE data_tags SET tag_id = 'nowhere'", "a data tag names an unknown tag (table 'data_tags', row 1)"},
      {"kind", "UPDATE functions SET start = 'here' WHERE seq = 1", "is not an integer (table 'functions', row 2)"},
      {"record", "UPDATE type_records SET type = x'63' WHERE id = 2",
       "type record 2: type class: 99 is out of range (at most 13) (table 'type_records', row 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = edited(std::string(c.name) + ".bndb", c.sql);
    const std::string log = refusal(path);
    EXPECT_NE(log.find("Can't load database '" + path + "': "), std::string::npos) << log;
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

// Control characters, a NUL, an escape sequence, bytes that are not UTF-8 and characters that
// reorder or hide text are printed as escapes; ordinary non-ASCII text is printed as it is.
TEST_F(DatabaseMessagesTest, TextsFromTheFileArePrintedEscaped) {
  struct Case {
    const char* name;
    const char* sql;
    const char* printed;
  };
  const Case cases[] = {
      {"controls", "UPDATE view SET architecture = 'ar' || char(0) || 'm' || char(10) || char(27) || '[31m'",
       "unknown architecture 'ar\\x00m\\x0a\\x1b[31m'"},
      {"invalid", "UPDATE view SET architecture = CAST(x'61ff62c0' AS TEXT)", "unknown architecture 'a\\xffb\\xc0'"},
      {"hidden", "UPDATE view SET platform = 'linux' || char(8238) || char(8203) || '-x'",
       "unknown platform 'linux\\u{202e}\\u{200b}-x'"},
      {"kept", "UPDATE view SET platform = 'línux-ärm'", "unknown platform 'línux-ärm'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string log = refusal(edited(std::string(c.name) + ".bndb", c.sql));
    EXPECT_NE(log.find(c.printed), std::string::npos) << log;
    // One line per message: no line break or escape character of the file's reached the log.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  }

  // The name of the file itself, too.
  const std::string odd = dir_.path("odd\nname\x1b.bndb");
  fs::copy_file(edited("kept2.bndb", "UPDATE view SET platform = 'none'"), odd);
  const std::string log = refusal(odd);
  EXPECT_NE(log.find("Can't load database '" + dir_.path("odd\\x0aname\\x1b.bndb") + "': unknown platform 'none'"),
            std::string::npos)
      << log;
}

// A database another program stopped changing (its journal still beside it) is refused with what
// happened and what to do, and both files are left as they were.
TEST_F(DatabaseMessagesTest, UnfinishedChangeIsExplained) {
  // Copies of the database and its journal taken while a change is under way: to the copies, the
  // program that made the change has stopped.
  const std::string changing = dir_.path("changing.bndb");
  fs::copy_file(good_, changing);
  const std::string copy = dir_.path("stopped.bndb");
  sqlite3* db = open_db(changing);
  exec(db, "PRAGMA journal_mode = DELETE; PRAGMA cache_size = 1; BEGIN");
  exec(db, "UPDATE symbol_runs SET records = records || x'00'; UPDATE comments SET text = text || '!'");
  ASSERT_TRUE(fs::exists(changing + "-journal"));
  fs::copy_file(changing, copy);
  fs::copy_file(changing + "-journal", copy + "-journal");
  exec(db, "ROLLBACK");
  sqlite3_close(db);

  const std::string before = tldb_test::read_text(copy);
  const std::string journal = tldb_test::read_text(copy + "-journal");
  const std::string log = refusal(copy);
  EXPECT_NE(log.find("Can't load database '" + copy + "': a program stopped while it was changing the database, "
                     "and its journal '" + copy + "-journal' still holds the unfinished change"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("open the database once with a program that may write it"), std::string::npos) << log;
  EXPECT_EQ(log.find("readonly"), std::string::npos) << log;
  EXPECT_EQ(tldb_test::read_text(copy), before);
  EXPECT_EQ(tldb_test::read_text(copy + "-journal"), journal);

  // Rolled back by a program that may write it, it opens.
  db = open_db(copy);
  exec(db, "SELECT count(*) FROM meta");
  sqlite3_close(db);
  EXPECT_FALSE(fs::exists(copy + "-journal"));
  OpenView view(Load(copy, false, "{}"));
  EXPECT_TRUE(view);
}

}  // namespace
