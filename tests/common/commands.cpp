#include "commands.h"

#include <array>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace zbtest {

std::string run_command(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) throw std::runtime_error("cannot run " + command);
  std::string out;
  std::array<char, 65536> buffer{};
  size_t n = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0) out.append(buffer.data(), n);
  return out;
}

std::string quoted(const std::string& path) {
  if (path.find('\'') != std::string::npos) throw std::runtime_error("unexpected quote in path " + path);
  return "'" + path + "'";
}

std::string trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const auto begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(kBlanks);
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace zbtest
