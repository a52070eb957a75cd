// The export driver: the container and architecture of the file by the view's platform and
// architecture, the producer, the order of a run, its result and its messages.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "dwarf_plugin/dwarf_export.hpp"
#include "dwarf_plugin/target_codes.hpp"
#include "export_harness.h"
#include "zuvo/dwarf/version.hpp"

namespace {

using namespace BinaryNinja;
using dwptest::ExportResult;
namespace fs = std::filesystem;

// One row of the container table: a view built from platform and arch must give file_format, and
// must log warning when that is not empty.
struct TargetCase {
  const char* label;
  const char* platform;  // "" none
  const char* arch;      // "" none
  const char* file_format;  // as llvm-dwarfdump names the container
  const char* warning;      // "" none
};

// Raw views with every kind of platform and architecture the tables know, and some they do not.
TEST(ExportDriver, PlatformAndArchitectureChooseTheContainer) {
  // The last two rows name architectures the table lacks. They fall back to elf64-x86-64 with one
  // warning, while a view with no platform and no architecture gets the same container without a
  // warning.
  const TargetCase cases[] = {
      {"linux x86-64", "linux-x86_64", "x86_64", "elf64-x86-64", ""},
      {"linux x86", "linux-x86", "x86", "elf32-i386", ""},
      {"linux aarch64", "linux-aarch64", "aarch64", "elf64-littleaarch64", ""},
      {"linux armv7", "linux-armv7", "armv7", "elf32-littlearm", ""},
      {"freebsd x86-64", "freebsd-x86_64", "x86_64", "elf64-x86-64", ""},
      {"mac x86-64", "mac-x86_64", "x86_64", "Mach-O 64-bit x86-64", ""},
      {"mac aarch64", "mac-aarch64", "aarch64", "Mach-O arm64", ""},
      {"windows x86-64", "windows-x86_64", "x86_64", "COFF-x86-64", ""},
      {"efi x86-64", "efi-x86_64", "x86_64", "COFF-x86-64", ""},
      {"no platform, no architecture", "", "", "elf64-x86-64", ""},
      {"thumb2", "linux-thumb2", "thumb2", "elf64-x86-64", "Architecture 'thumb2' is not supported"},
      {"ppc without platform", "", "ppc", "elf64-x86-64", "Architecture 'ppc' is not supported"},
  };
  zbtest::TempDir dir;
  for (const TargetCase& c : cases) {
    SCOPED_TRACE(c.label);
    // 0x100 zero bytes give a raw view with no functions or data.
    test_views::OpenView view = dwptest::raw_view(c.platform, c.arch, std::vector<uint8_t>(0x100, 0));
    ASSERT_TRUE(view);
    const fs::path path = dir / (std::string(c.label) + ".dwarf");
    ExportResult result = dwptest::run_export(view.get(), path);
    EXPECT_EQ(result.saved, path.string());
    EXPECT_EQ(result.dwarf.format, c.file_format);
    // Exactly one warning when one is expected, otherwise none at all.
    EXPECT_EQ(result.at_level(WarningLog), *c.warning ? std::vector<std::string>{c.warning} : std::vector<std::string>{});
    const std::string verify = dwptest::dwarf_verify(path.string());
    EXPECT_NE(verify.find("No errors."), std::string::npos) << verify;
  }
}

// Platform names the host does not make: only the table's prefixes, hyphen included, count.
TEST(ExportDriver, UnknownPlatformNamesAreWarnedAboutAndGetElf) {
  struct Case {
    std::optional<std::string> name;
    uint32_t format;
    bool warned;
  };
  // Matching is case sensitive and needs the hyphen, so "linux" and "Linux-x86_64" warn and get 0.
  // A platform that is absent gets 0 without a warning, unlike an empty name.
  const Case cases[] = {
      {"linux-x86_64", 0, false}, {"freebsd-aarch64", 0, false}, {"mac-x86", 1, false},
      {"windows-aarch64", 2, false}, {"efi-x86", 2, false},     {"linux", 0, true},
      {"Linux-x86_64", 0, true},  {"", 0, true},                 {"qnx-x86_64", 0, true},
      {"macos-x86_64", 0, true},  {std::nullopt, 0, false},
  };
  for (const Case& c : cases) {
    const std::string label = c.name.value_or("<none>");
    // Made inside the loop, so each case counts only its own messages.
    zbtest::RecordingListener listener;
    EXPECT_EQ(dwarf_plugin::format_code(c.name), c.format) << label;
    const auto warnings = listener.containing("is not supported");
    ASSERT_EQ(warnings.size(), c.warned ? 1u : 0u) << label;
    if (c.warned) {
      // The logged text ends in a newline, and the check compares it whole.
      EXPECT_EQ(warnings[0].text, fmt::format("Platform '{}' is not supported\n", *c.name));
      EXPECT_EQ(warnings[0].level, WarningLog);
    }
  }
  // Codes for the four architectures the table knows.
  const std::pair<const char*, uint32_t> archs[] = {{"x86_64", 1}, {"x86", 2}, {"aarch64", 3}, {"armv7", 4}};
  for (const auto& [name, code] : archs) EXPECT_EQ(dwarf_plugin::arch_code(std::string(name)), code) << name;
}

TEST(ExportDriver, AnEmptyViewGetsOneUnitWithTheProducer) {
  // A 0x10-byte raw view, so there is nothing to export but the unit.
  test_views::OpenView view = dwptest::raw_x86_64_view(0x10);
  zbtest::TempDir dir;
  ExportResult result = dwptest::run_export(view.get(), dir / "empty.dwarf");
  const zuvo_version_t version = ZUVO::version();
  const std::string producer = fmt::format("BinaryNinja ABI 187 with ZUVO: {}.{}.{}.{}", version.major_version,
                                           version.minor_version, version.patch_version, version.build_version);
  const auto& unit = result.unit();
  EXPECT_EQ(unit.tag, "DW_TAG_compile_unit");
  ASSERT_TRUE(unit.get("DW_AT_producer"));
  // The stored attribute keeps its quotes, so the expected producer is wrapped in them.
  EXPECT_EQ(*unit.get("DW_AT_producer"), "\"" + producer + "\"");
  EXPECT_TRUE(unit.all_tagged("DW_TAG_subprogram").empty());
  EXPECT_TRUE(unit.all_tagged("DW_TAG_variable").empty());
}

TEST(ExportDriver, ASuccessfulSaveReturnsItsPathAndSaysSo) {
  test_views::OpenView view(Load(dwptest::fixture("program-linux-x86_64"), true, "{}"));
  ASSERT_TRUE(view);
  zbtest::TempDir dir;
  // The space in the folder name tests the path as given. The folder is created first, so the
  // write can succeed.
  const fs::path path = dir / "with space" / "program.debug";
  fs::create_directories(path.parent_path());
  ExportResult result = dwptest::run_export(view.get(), path);
  EXPECT_EQ(result.saved, path.string());
  EXPECT_EQ(result.count(DebugLog, "Exporting DWARF Info from: " + dwptest::fixture("program-linux-x86_64")), 1u);
  EXPECT_EQ(result.count(InfoLog, "Debug Information saved in " + path.string()), 1u);
  // The saved message must be the last thing the run logs.
  EXPECT_EQ(result.log.back().text, "Debug Information saved in " + path.string());
  EXPECT_TRUE(result.at_level(WarningLog).empty());
  EXPECT_TRUE(result.at_level(ErrorLog).empty());
}

// A path the editor cannot write to: nothing is claimed, nothing is left there, and an error says
// why.
TEST(ExportDriver, AFailedWriteIsReportedAndReturnsNothing) {
  test_views::OpenView view = dwptest::raw_x86_64_view(0x10);
  zbtest::TempDir dir;
  const fs::path missing_dir = dir / "no such folder" / "out.dwarf";
  // The parent folder does not exist, so the write fails.
  ExportResult result = dwptest::run_export(view.get(), missing_dir);
  EXPECT_EQ(result.saved, "");
  EXPECT_FALSE(fs::exists(missing_dir));
  EXPECT_EQ(result.at_level(ErrorLog), std::vector<std::string>{"Can't write the DWARF file " + missing_dir.string()});
  EXPECT_EQ(result.count(InfoLog, "Debug Information saved in " + missing_dir.string()), 0u);
}

// Every run starts afresh: the same view exported twice gives the same file and numbers its
// arrays from one again.
TEST(ExportDriver, ExportingTwiceStartsAfresh) {
  test_views::OpenView view = dwptest::raw_x86_64_view(0x10);
  // An unnamed array type, which the exporter logs under a numbered name.
  view->DefineUserType(QualifiedName("bytes_t"), Type::ArrayType(Type::IntegerType(1, false), 4));
  zbtest::TempDir dir;
  const fs::path path = dir / "twice.dwarf";
  ExportResult first = dwptest::run_export(view.get(), path);
  const auto first_bytes = zbtest::read_file(path);
  ExportResult second = dwptest::run_export(view.get(), path);
  EXPECT_EQ(zbtest::read_file(path), first_bytes);
  // Each run logs __array_1__ exactly once, so the numbering restarts at 1 for every run.
  for (const ExportResult* r : {&first, &second}) EXPECT_EQ(r->count(DebugLog, "Adding array __array_1__"), 1u);
}

}  // namespace
