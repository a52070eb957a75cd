#pragma once
// bnrun as a user runs it: the DWARF plug-in copied into a temporary user directory, the save
// dialog answered with the output path.
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace dwptest {

class PluginUser {
public:
  PluginUser();

  // bnrun with `args`, the plug-in loaded from the user directory.
  zbtest::ProcessResult bnrun(std::vector<std::string> args) const;
  // "ZUVO\Export as DWARF" on `input`, saving to `out`.
  zbtest::ProcessResult export_to(const std::filesystem::path& out, const std::string& input) const;

private:
  zbtest::TempDir user_, install_;
};

}  // namespace dwptest
