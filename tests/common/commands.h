#pragma once
// Running an outside tool (the test oracles) and reading its text output.
#include <string>
#include <string_view>

namespace zbtest {

// Runs `command` through the shell and returns its standard output; throws when the shell
// cannot be started, so an oracle that never ran cannot pass for one that printed nothing.
std::string run_command(const std::string& command);

// `path` in single quotes for a command line; throws on a path that holds a quote itself.
std::string quoted(const std::string& path);

// `text` without the blanks (space, tab, carriage return) around it.
std::string trim(std::string_view text);

}  // namespace zbtest
