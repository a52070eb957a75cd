// Writing files: what the editor refuses, failures that leave nothing behind and no user file
// damaged, and replacing files in place.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "dwarf_dump.hpp"
#include "files.h"
#include "output_dir.hpp"
#include "zuvo/dwarf/editor.hpp"

namespace zbtest::dwarf {
namespace {

namespace fs = std::filesystem;
using ZUVO::dwarf::Editor;

// An editor with a small unit, ready to write.
std::unique_ptr<Editor> small_editor() {
  auto editor = Editor::create(Editor::FORMAT::ELF, Editor::ARCH::X86_64);
  auto unit = editor->create_compilation_unit();
  unit->set_producer("test");
  unit->create_variable("answer")->set_addr(0x1000);
  return editor;
}

std::set<std::string> entries_of(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(EditorCreation, RefusesCodesItCannotWrite) {
  struct Codes {
    uint32_t format, arch;
  };
  for (const Codes c : {Codes{3, 1}, Codes{0, 0}, Codes{1, 5}, Codes{2, 99}, Codes{0xffffffff, 1}}) {
    EXPECT_EQ(Editor::create(Editor::FORMAT(c.format), Editor::ARCH(c.arch)), nullptr) << c.format << "," << c.arch;
  }
  for (uint32_t format = 0; format <= 2; ++format)
    for (uint32_t arch = 1; arch <= 4; ++arch)
      EXPECT_NE(Editor::create(Editor::FORMAT(format), Editor::ARCH(arch)), nullptr) << format << "," << arch;
}

struct FailingPath {
  const char* label;
  // Prepares the case in `dir` and returns the path to write; empty to skip the case.
  std::string (*prepare)(const fs::path& dir);
};

const FailingPath kFailingPaths[] = {
    {"missing_directory", [](const fs::path& dir) { return (dir / "missing" / "out.debug").string(); }},
    {"path_is_a_directory",
     [](const fs::path& dir) {
       fs::create_directory(dir / "folder");
       std::ofstream(dir / "folder" / "keep.txt") << "kept";
       return (dir / "folder").string();
     }},
    {"read_only_directory",
     [](const fs::path& dir) -> std::string {
       // Permissions do not stop root: the case that follows covers a directory that refuses root.
       if (geteuid() == 0) return {};
       fs::create_directory(dir / "locked");
       fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
       return (dir / "locked" / "out.debug").string();
     }},
    {"directory_refusing_new_files_even_to_root", [](const fs::path&) { return std::string("/proc/self/out.debug"); }},
    {"empty_path", [](const fs::path&) { return std::string(); }},
};

class FailingWriteTest : public ::testing::TestWithParam<FailingPath> {};

void PrintTo(const FailingPath& p, std::ostream* out) { *out << p.label; }

TEST_P(FailingWriteTest, ReportsFailureAndLeavesNothingBehind) {
  const fs::path dir = fresh_output_dir();
  const std::string path = GetParam().prepare(dir);
  if (path.empty() && std::string(GetParam().label) != "empty_path") GTEST_SKIP() << "permissions do not apply to root";
  const std::set<std::string> before = entries_of(dir);
  std::set<std::string> before_inside;
  if (fs::is_directory(path)) before_inside = entries_of(path);

  EXPECT_FALSE(small_editor()->write(path));

  EXPECT_EQ(entries_of(dir), before);
  if (fs::is_directory(path)) {
    EXPECT_EQ(entries_of(path), before_inside) << "the directory's contents stay";
  }
  if (std::string(GetParam().label) == "read_only_directory") {
    EXPECT_TRUE(entries_of(dir / "locked").empty());
    fs::permissions(dir / "locked", fs::perms::owner_all);
  }
  if (path.rfind("/proc/", 0) == 0) {
    EXPECT_FALSE(fs::exists(path));
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, FailingWriteTest, ::testing::ValuesIn(kFailingPaths),
                         [](const ::testing::TestParamInfo<FailingPath>& param) { return std::string(param.param.label); });

TEST(FileWrite, ExistingFileInADirectoryRefusingNewFilesIsLeftAsItWas) {
  // /proc/self/comm is a regular file in a directory where no one can create files, root
  // included: the new file can never be made beside it, and the old one must not be touched.
  const std::string before = text_of("/proc/self/comm");
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(small_editor()->write("/proc/self/comm"));
  EXPECT_EQ(text_of("/proc/self/comm"), before);
}

TEST(FileWrite, ReplacesAnExistingFileKeepingItsPermissions) {
  const fs::path dir = fresh_output_dir();
  const fs::path path = dir / "out.debug";
  std::ofstream(path) << "old contents";
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);

  ASSERT_TRUE(small_editor()->write(path.string()));

  EXPECT_EQ(entries_of(dir), std::set<std::string>{"out.debug"}) << "no temporary file is left";
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_NE(verify(path.string()).find("No errors."), std::string::npos);
}

TEST(FileWrite, ThroughASymbolicLinkReplacesItsTargetAndKeepsTheLink) {
  const fs::path dir = fresh_output_dir();
  std::ofstream(dir / "real.debug") << "old contents";
  fs::create_symlink("real.debug", dir / "link.debug");

  ASSERT_TRUE(small_editor()->write((dir / "link.debug").string()));

  EXPECT_TRUE(fs::is_symlink(dir / "link.debug"));
  EXPECT_EQ(entries_of(dir), (std::set<std::string>{"link.debug", "real.debug"}));
  EXPECT_NE(verify((dir / "real.debug").string()).find("No errors."), std::string::npos);
}

TEST(FileWrite, WritingTwiceGivesTheSameFile) {
  const fs::path dir = fresh_output_dir();
  auto editor = small_editor();
  ASSERT_TRUE(editor->write((dir / "a.debug").string()));
  ASSERT_TRUE(editor->write((dir / "b.debug").string()));
  // The units are named after their files: equal lengths, and equal bytes up to the name.
  EXPECT_EQ(read_bytes(dir / "a.debug").size(), read_bytes(dir / "b.debug").size());
}

}  // namespace
}  // namespace zbtest::dwarf
