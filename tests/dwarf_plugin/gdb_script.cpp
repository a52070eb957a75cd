#include "gdb_script.h"

#include <sstream>

#include "commands.h"

namespace dwptest {

namespace {

constexpr const char* kMarker = "@@gdb-command@@ ";

}  // namespace

std::map<std::string, std::string> run_gdb(const std::string& gdb, const std::string& binary,
                                           const std::string& symbols, const std::vector<std::string>& commands) {
  // Every command is its own -ex, so that one that fails (a name gdb does not know) does not end the
  // others, as it would in a command file.
  std::string command_line = gdb + " -batch -nx -ex 'set width 0' -ex 'set height 0'";
  if (!symbols.empty()) command_line += " -ex " + zbtest::quoted("add-symbol-file " + symbols);
  // Each command's output follows a line that names it.
  for (const std::string& command : commands) {
    command_line += " -ex " + zbtest::quoted(std::string("echo ") + kMarker + command + "\\n");
    command_line += " -ex " + zbtest::quoted(command);
  }
  const std::string text = zbtest::run_command(command_line + " " + zbtest::quoted(binary) + " 2>&1");
  std::map<std::string, std::string> out;
  std::string* current = nullptr;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kMarker)) {
      current = &out[line.substr(std::string_view(kMarker).size())];
      continue;
    }
    if (current) *current += line + "\n";
  }
  return out;
}

}  // namespace dwptest
