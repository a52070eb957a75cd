#include "readobj.hpp"

#include <sstream>

#include "commands.h"

namespace zuvo_elf_test {

namespace {

using zbtest::trim;

// "key: value" of an indented line.
bool key_value(const std::string& line, std::string& key, std::string& value) {
  const auto t = trim(line);
  const auto colon = t.find(": ");
  if (colon == std::string::npos) {
    if (!t.empty() && t.back() == ':') {
      key = t.substr(0, t.size() - 1);
      value.clear();
      return true;
    }
    return false;
  }
  key = t.substr(0, colon);
  value = t.substr(colon + 2);
  return true;
}

uint64_t number(const std::string& text) {
  const auto t = trim(text);
  if (t.rfind("-0x", 0) == 0) return static_cast<uint64_t>(-static_cast<int64_t>(std::stoull(t.substr(3), nullptr, 16)));
  if (t.rfind("0x", 0) == 0) return std::stoull(t.substr(2), nullptr, 16);
  return std::stoull(t, nullptr, 10);
}

// The number in the last "(...)" of a value: "SHT_RELA (0x4)" -> 4.
uint64_t paren_number(const std::string& value) {
  const auto open = value.rfind('(');
  const auto close = value.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return 0;
  return number(value.substr(open + 1, close - open - 1));
}

// The text before the last " (": "counter (8)" -> "counter".
std::string before_paren(const std::string& value) {
  const auto open = value.rfind(" (");
  return open == std::string::npos ? value : value.substr(0, open);
}

std::string strip_version(std::string name) {
  const auto at = name.find('@');
  if (at != std::string::npos) name.resize(at);
  return name;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::string run_readobj(const std::string& options, const std::string& path) {
  return zbtest::run_command(std::string(LLVM_READOBJ) + " " + options + " " + zbtest::quoted(path) + " 2>/dev/null");
}

std::vector<OracleRelocation> oracle_relocations(const std::string& path) {
  std::vector<OracleRelocation> out;
  uint32_t section = 0;
  OracleRelocation current;
  bool in_entry = false;
  for (const auto& line : lines_of(run_readobj("--relocs --expand-relocs", path))) {
    const auto t = trim(line);
    if (t.rfind("Section (", 0) == 0) {
      section = static_cast<uint32_t>(std::stoul(t.substr(9)));
      continue;
    }
    if (t == "Relocation {") {
      current = OracleRelocation{};
      current.section = section;
      in_entry = true;
      continue;
    }
    if (t == "}" && in_entry) {
      out.push_back(current);
      in_entry = false;
      continue;
    }
    std::string key, value;
    if (!in_entry || !key_value(line, key, value)) continue;
    if (key == "Offset") current.offset = number(value);
    if (key == "Type") current.type = before_paren(value);
    if (key == "Symbol") {
      auto name = before_paren(value);
      current.symbol = name == "-" ? std::string() : strip_version(name);
    }
    if (key == "Addend") current.addend = static_cast<int64_t>(number(value));
  }
  return out;
}

std::vector<OracleSection> oracle_sections(const std::string& path) {
  std::vector<OracleSection> out;
  OracleSection current;
  for (const auto& line : lines_of(run_readobj("--sections", path))) {
    const auto t = trim(line);
    if (t == "Section {") {
      current = OracleSection{};
      continue;
    }
    std::string key, value;
    if (!key_value(line, key, value)) continue;
    if (key == "Index") current.index = static_cast<uint32_t>(number(value));
    if (key == "Name") current.name = before_paren(value);
    if (key == "Type") current.type = static_cast<uint32_t>(paren_number(value));
    if (key == "Address") current.address = number(value);
    if (key == "Offset") current.offset = number(value);
    if (key == "Size") current.size = number(value);
    if (key == "EntrySize") out.push_back(current);  // the last field of a section
  }
  return out;
}

std::vector<OracleSegment> oracle_segments(const std::string& path) {
  std::vector<OracleSegment> out;
  OracleSegment current;
  for (const auto& line : lines_of(run_readobj("--program-headers", path))) {
    const auto t = trim(line);
    if (t == "ProgramHeader {") {
      current = OracleSegment{};
      continue;
    }
    if (t.rfind("Flags [", 0) == 0) {
      current.flags = static_cast<uint32_t>(paren_number(t));
      continue;
    }
    std::string key, value;
    if (!key_value(line, key, value)) continue;
    if (key == "Type") current.type = paren_number(value);
    if (key == "Offset") current.offset = number(value);
    if (key == "VirtualAddress") current.vaddr = number(value);
    if (key == "PhysicalAddress") current.paddr = number(value);
    if (key == "FileSize") current.filesz = number(value);
    if (key == "MemSize") current.memsz = number(value);
    if (key == "Alignment") {
      current.align = number(value);
      out.push_back(current);
    }
  }
  return out;
}

std::vector<OracleDynamic> oracle_dynamic(const std::string& path) {
  std::vector<OracleDynamic> out;
  for (const auto& line : lines_of(run_readobj("--dynamic-table", path))) {
    const auto t = trim(line);
    if (t.rfind("0x", 0) != 0) continue;
    std::istringstream in(t);
    std::string tag, type;
    in >> tag >> type;
    std::string rest;
    std::getline(in, rest);
    out.push_back({number(tag), trim(rest)});
  }
  return out;
}

std::vector<OracleSymbol> oracle_symbols(const std::string& path, bool dynamic) {
  std::vector<OracleSymbol> out;
  OracleSymbol current;
  bool in_entry = false;
  for (const auto& line : lines_of(run_readobj(dynamic ? "--dyn-symbols" : "--symbols", path))) {
    const auto t = trim(line);
    if (t == "Symbol {") {
      current = OracleSymbol{};
      in_entry = true;
      continue;
    }
    std::string key, value;
    if (!in_entry || !key_value(line, key, value)) continue;
    if (key == "Name") current.name = strip_version(before_paren(value));
    if (key == "Value") current.value = number(value);
    if (key == "Size") current.size = number(value);
    if (key == "Binding") current.binding = static_cast<uint8_t>(paren_number(value));
    if (key == "Type") current.type = static_cast<uint8_t>(paren_number(value));
    if (key == "Section") {
      current.section = static_cast<uint16_t>(paren_number(value));
      out.push_back(current);
      in_entry = false;
    }
  }
  return out;
}

OracleHeader oracle_header(const std::string& path) {
  OracleHeader h;
  for (const auto& line : lines_of(run_readobj("--file-headers", path))) {
    std::string key, value;
    if (!key_value(line, key, value)) continue;
    if (key == "Class") h.klass = static_cast<uint8_t>(paren_number(value));
    if (key == "DataEncoding") h.data = static_cast<uint8_t>(paren_number(value));
    if (key == "Type") h.type = static_cast<uint16_t>(paren_number(value));
    if (key == "Machine") h.machine = static_cast<uint16_t>(paren_number(value));
    if (key == "Entry") h.entry = number(value);
    if (key == "ProgramHeaderCount") h.phnum = number(value);
    if (key == "SectionHeaderCount") h.shnum = number(value);
  }
  return h;
}

uint64_t oracle_image_base(const std::vector<OracleSegment>& segments) {
  bool found = false;
  uint64_t lowest = 0;
  for (const auto& s : segments) {
    if (s.type != 1) continue;
    uint64_t base = s.vaddr;
    if (s.align > 1 && (s.align & (s.align - 1)) == 0) base -= base % s.align;
    if (!found || base < lowest) lowest = base;
    found = true;
  }
  return lowest;
}

}  // namespace zuvo_elf_test
