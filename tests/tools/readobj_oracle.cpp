/*
 * Runs llvm-readobj on a fixture and pulls numbers out of its text output with regular
 * expressions, so the database tests have values to compare against. Each function starts its own
 * readobj process with the options it needs, scans the whole output, and turns the captured hex
 * digits into 64-bit values; nothing is shared between calls.
 */
#include "readobj_oracle.h"

#include <regex>
#include <sstream>
#include <stdexcept>

#include "commands.h"

namespace tools_test {

namespace {

// Only the path is quoted; `options` goes into the command line as written, so it may carry
// several flags.
std::string readobj(const std::string& options, const std::string& path) {
  return zbtest::run_command(std::string(LLVM_READOBJ) + " " + options + " " + zbtest::quoted(path));
}

// The regexes capture digits without the 0x prefix and always at least one, so parsing in base 16
// only throws when a value has more than 16 digits.
uint64_t hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

}  // namespace

std::vector<uint64_t> runtime_function_starts(const std::string& path) {
  // Applied to one line at a time, so ^ anchors at the start of each readobj line.
  static const std::regex line(R"(^\s*Function: 0x([0-9A-Fa-f]+))");
  std::vector<uint64_t> starts;
  std::istringstream in(readobj("--unwind", path));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    if (std::regex_search(l, m, line)) starts.push_back(hex(m[1].str()));
  }
  return starts;
}

uint64_t pe_section_address(const std::string& path, const std::string& name) {
  const std::string headers = readobj("--file-headers --sections", path);
  std::smatch base;
  if (!std::regex_search(headers, base, std::regex(R"(ImageBase: 0x([0-9A-Fa-f]+))")))
    throw std::runtime_error("no image base in " + path);
  std::smatch section;
  // Example: ImageBase 0x180000000 and a VirtualAddress of 0x1000 give 0x180001000.
  const std::regex pattern("Name: " + name + R"( \([^)]*\)\s*VirtualSize: 0x[0-9A-Fa-f]+\s*VirtualAddress: 0x([0-9A-Fa-f]+))");
  if (!std::regex_search(headers, section, pattern)) throw std::runtime_error("no section " + name + " in " + path);
  return hex(base[1].str()) + hex(section[1].str());
}

std::map<uint64_t, uint64_t> relative_relocations(const std::string& path) {
  static const std::regex line(R"(^\s*0x([0-9A-Fa-f]+) R_AARCH64_RELATIVE - 0x([0-9A-Fa-f]+))");
  std::map<uint64_t, uint64_t> out;
  std::istringstream in(readobj("--relocs", path));
  for (std::string l; std::getline(in, l);) {
    std::smatch m;
    // A slot listed twice keeps the addend of its last line.
    if (std::regex_search(l, m, line)) out[hex(m[1].str())] = hex(m[2].str());
  }
  return out;
}

}  // namespace tools_test
