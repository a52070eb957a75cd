#pragma once
// Runs the command-line programs as a user does: as processes, with the host's user and install
// directories pointed at fresh temporary folders and no user interface.
#include <gtest/gtest.h>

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

  // Puts a plug-in the core refuses (and logs) into the user plug-in folder: a run whose standard
  // error names it has started the core.
  void add_refused_plugin();
  static bool core_started(const zbtest::ProcessResult& result);

  // bndb-create on `binary`, saved as `name` in the work folder; fails the test when it fails.
  fs::path create_database(const std::string& binary, const std::string& name);

  zbtest::TempDir user_, install_, work_;
};

// The lines of `text`, each without its line feed.
std::vector<std::string> lines_of(const std::string& text);

}  // namespace tools_test
