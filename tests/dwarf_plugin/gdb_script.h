#pragma once
// gdb run in batch mode on a list of commands, its output split by command, so that two files
// (the compiler's own debug information and an exported one) can be compared command by command.
#include <map>
#include <string>
#include <vector>

namespace dwptest {

// What gdb printed for each command, by command. `binary` is the file gdb opens; `symbols`, when
// not empty, is loaded beside it with add-symbol-file first.
std::map<std::string, std::string> run_gdb(const std::string& gdb, const std::string& binary,
                                           const std::string& symbols, const std::vector<std::string>& commands);

}  // namespace dwptest
