#pragma once
// Runs the command-line programs as a user does: as processes, with the host's user and install
// directories pointed at fresh temporary folders and no user interface set in the environment
// (bnrun reports its own unless it runs --headless).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "test_support.h"

namespace tools_test {

namespace fs = std::filesystem;

std::string tool_path(const std::string& name);
std::string fixture(const std::string& name);

class ToolTest : public testing::Test {
protected:
  ToolTest();

  // Runs the program `tool` with `args`; `cwd`, when given, is its working directory.
  zbtest::ProcessResult run(const std::string& tool, const std::vector<std::string>& args,
                            std::map<std::string, std::string> env = {}, const fs::path& cwd = {});
  // Runs `tool` as a disk would that has room for files of up to `bytes` bytes: a write beyond
  // that fails with "File too large" instead of stopping the program.
  zbtest::ProcessResult run_with_file_size_limit(const std::string& tool, const std::vector<std::string>& args,
                                                 uint64_t bytes);

  // Puts a plug-in the core refuses (and logs) into the user plug-in folder: a run whose standard
  // error names it has started the core.
  void add_refused_plugin();
  static bool core_started(const zbtest::ProcessResult& result);

  // bndb-create on `binary`, saved as `name` in the work folder; fails the test when it fails.
  fs::path create_database(const std::string& binary, const std::string& name);

  zbtest::TempDir user_, install_, work_;

private:
  // Runs `tool` with the host directories of this test; through the shell after `shell_prefix`
  // when it is not empty.
  zbtest::ProcessResult run_with_prefix(const std::string& shell_prefix, const std::string& tool,
                                        const std::vector<std::string>& args, std::map<std::string, std::string> env);
};

// The lines of `text`, each without its line feed.
std::vector<std::string> lines_of(const std::string& text);

// Everything under `dir` (links not followed), by relative path: a file's bytes, a link's target,
// or that it is a folder. Two equal snapshots mean nothing in the folder was written, added,
// removed or replaced.
std::map<std::string, std::string> folder_snapshot(const fs::path& dir);

}  // namespace tools_test
