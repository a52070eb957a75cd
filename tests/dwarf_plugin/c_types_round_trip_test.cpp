// The export on real C types, as a user meets it: the types of a C header, read by the host's C
// type parser into a view of a program built without debug information, exported by bnrun with the
// plug-in loaded from a temporary user directory. gdb must show every structure, union, enumeration
// and typedef of the export as it shows the compiler's own debug information for the same header:
// the same members, declared alike, at the same offsets with the same sizes and bit fields, the
// same total sizes, and the same size through every typedef. Only the integer names differ: the
// host names integers by width (int32_t, uint64_t) where the compiler writes the C keywords. The
// system headers (libc6-dev, which build-essential brings) are read as the host's parser reads them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "binaryninjaapi.h"
#include "commands.h"
#include "dwarf_tree.h"
#include "gdb_script.h"
#include "plugin_user.h"
#include "test_support.h"

namespace {

using namespace BinaryNinja;
namespace fs = std::filesystem;

std::string fixture(const std::string& name) { return std::string(ZB_FIXTURE_DIR) + "/dwarf_plugin/" + name; }

std::vector<std::string> system_include_dirs() {
  std::vector<std::string> dirs;
  std::istringstream in(DWP_SYSTEM_INCLUDE_DIRS);
  for (std::string dir; std::getline(in, dir, ':');) dirs.push_back(dir);
  return dirs;
}

// A header and the program built from it twice (fixtures `types-NAME` and `types-NAME.debug`).
struct HeaderCase {
  std::string name;
  std::string header;
  std::vector<std::string> include_dirs;
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

std::vector<HeaderCase> header_cases() {
  return {
      {"idioms", std::string(ZB_SOURCE_DIR) + "/tests/fixtures/dwarf_plugin/c_idioms.h", {}},
      {"elf", "/usr/include/elf.h", system_include_dirs()},
      {"tcp", "/usr/include/netinet/tcp.h", system_include_dirs()},
  };
}

// The compiler's C integer names as the host names them on x86-64 (LP64); `long double` stays.
std::string host_integer_names(std::string text) {
  static const std::pair<std::regex, const char*> names[] = {
      {std::regex(R"(\bunsigned long long\b)"), "uint64_t"},
      {std::regex(R"(\blong long\b)"), "int64_t"},
      {std::regex(R"(\bunsigned long\b)"), "uint64_t"},
      {std::regex(R"(\blong(?! double)\b)"), "int64_t"},
      {std::regex(R"(\bunsigned int\b)"), "uint32_t"},
      {std::regex(R"(\bunsigned short\b)"), "uint16_t"},
      {std::regex(R"(\bshort\b)"), "int16_t"},
      {std::regex(R"(\bunsigned char\b)"), "uint8_t"},
      {std::regex(R"(\bsigned char\b)"), "char"},
      {std::regex(R"(\bunsigned __int128\b)"), "uint128_t"},
      {std::regex(R"(\b__int128\b)"), "int128_t"},
      {std::regex(R"(\bint\b)"), "int32_t"},
      {std::regex(R"(\b_Bool\b)"), "bool"},
  };
  for (const auto& [pattern, name] : names) text = std::regex_replace(text, pattern, name);
  return text;
}

// gdb heads the layout of a record it reached by its tag with a column title, and one it reached
// through a typedef without: where C writes `typedef struct S S;` the host keeps the structure
// alone under that name, so gdb reaches it by its tag. The title is left out of both.
std::string without_column_title(const std::string& text) {
  static const std::regex title(R"(^/\* offset +\| +size \*/  )");
  return std::regex_replace(text, title, "", std::regex_constants::format_first_only);
}

// A structure, union or enumeration that C leaves without a tag and names by a typedef takes the
// typedef's name as its tag in the host, which defines it under that name: where gdb shows the
// compiler's type as `struct {`, the exported one is `struct NAME {`.
std::string as_untagged(const std::string& shown, const std::string& expected) {
  static const std::regex untagged(R"(^type = (struct|union|enum) \{)");
  std::smatch m;
  if (!std::regex_search(expected, m, untagged)) return shown;
  const std::regex tagged("^type = " + m[1].str() + " \\w+ \\{");
  return std::regex_replace(shown, tagged, "type = " + m[1].str() + " {", std::regex_constants::format_first_only);
}

// What gdb is asked of both files: the layout and size of every complete named structure, union
// and enumeration of the compiler's debug information, and the type and size behind every typedef.
std::vector<std::string> layout_commands(const dwptest::DwarfListing& listing) {
  static const std::pair<const char*, const char*> tagged[] = {
      {"DW_TAG_structure_type", "struct"}, {"DW_TAG_union_type", "union"}, {"DW_TAG_enumeration_type", "enum"}};
  std::set<std::string> commands;
  const auto ask = [&](const std::string& type) {
    commands.insert("ptype /o " + type);
    commands.insert("print sizeof(" + type + ")");
  };
  for (const dwptest::Die& unit : listing.units) {
    for (const auto& [tag, keyword] : tagged)
      for (const dwptest::Die* record : unit.all_tagged(tag))
        if (!record->name().empty() && record->has("DW_AT_byte_size"))
          ask(fmt::format("{} {}", keyword, record->name()));
    for (const dwptest::Die* alias : unit.all_tagged("DW_TAG_typedef")) ask(alias->name());
  }
  return {commands.begin(), commands.end()};
}

class CTypesRoundTrip : public testing::TestWithParam<HeaderCase> {
protected:
  // A database of the program built without debug information, holding the header's types as user
  // types, as the host's C type parser reads them.
  std::string database_with_header_types(const HeaderCase& c) {
    const std::string path = (work_ / (c.name + ".bndb")).string();
    Ref<BinaryView> view = Load(fixture("types-" + c.name), true, "{}");
    if (!view) {
      ADD_FAILURE() << "cannot open the fixture";
      return path;
    }
    std::map<QualifiedName, Ref<Type>> types, variables, functions;
    std::string errors;
    EXPECT_TRUE(view->GetDefaultPlatform()->ParseTypesFromSourceFile(c.header, types, variables, functions, errors,
                                                                     c.include_dirs))
        << errors;
    EXPECT_FALSE(types.empty());
    for (const auto& [name, type] : types) view->DefineUserType(name, type);
    EXPECT_TRUE(view->CreateDatabase(path, new SaveSettings()));
    view->GetFile()->Close();
    return path;
  }

  dwptest::PluginUser user_;
  zbtest::TempDir work_;
};

TEST_P(CTypesRoundTrip, GdbShowsTheCompilersLayoutOfEveryType) {
  const HeaderCase& c = GetParam();
  const std::string database = database_with_header_types(c);
  const fs::path exported = work_ / (c.name + ".dwarf");
  const zbtest::ProcessResult r = user_.export_to(exported, database);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  ASSERT_TRUE(fs::exists(exported)) << r.err;
  // Valid C never leaves a typedef unresolved.
  EXPECT_EQ(r.err.find("Can't resolve"), std::string::npos) << r.err;
  const std::string verify = dwptest::dwarf_verify(exported.string());
  EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;

  const std::string compiled = fixture("types-" + c.name + ".debug");
  const std::vector<std::string> commands = layout_commands(dwptest::dwarfdump(compiled));
  ASSERT_FALSE(commands.empty());
  const auto expected = dwptest::run_gdb(DWP_GDB, compiled, "", commands);
  const auto shown = dwptest::run_gdb(DWP_GDB, fixture("types-" + c.name), exported.string(), commands);
  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    ASSERT_TRUE(expected.contains(command) && shown.contains(command));
    // The compiler's side answers every command: an answer shared by two failures proves nothing.
    EXPECT_TRUE(expected.at(command).starts_with("type = ") || expected.at(command).starts_with("/* offset") ||
                expected.at(command).starts_with("$"))
        << expected.at(command);
    const std::string compiler = without_column_title(expected.at(command));
    const std::string export_shows = as_untagged(without_column_title(shown.at(command)), compiler);
    EXPECT_EQ(host_integer_names(export_shows), host_integer_names(compiler));
  }
}

INSTANTIATE_TEST_SUITE_P(Headers, CTypesRoundTrip, testing::ValuesIn(header_cases()),
                         [](const testing::TestParamInfo<HeaderCase>& param) { return param.param.name; });

}  // namespace
