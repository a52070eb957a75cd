#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "loader/image.h"

namespace bncore {

namespace {
std::string demangle(const std::string& name) {
  if (name.size() < 3 || name.compare(0, 2, "_Z") != 0) return {};
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                             std::free);
  return status == 0 && out ? std::string(out.get()) : std::string();
}

// "ns::f(int, char*) const" -> "ns::f": cut at the '(' that opens the last top-level group.
std::string without_parameters(const std::string& full) {
  if (full.empty() || (full.back() != ')' && full.find(')') == std::string::npos)) return full;
  int depth = 0;
  for (size_t i = full.size(); i-- > 0;) {
    const char c = full[i];
    if (c == ')' || c == '>') ++depth;
    if (c == '(' || c == '<') {
      if (--depth == 0 && c == '(') return i ? full.substr(0, i) : full;
    }
  }
  return full;
}
}  // namespace

ImageSymbol make_image_symbol(const std::string& raw_name, uint64_t address, BNSymbolType type,
                              BNSymbolBinding binding, bool strip_underscore) {
  ImageSymbol s;
  s.raw_name = raw_name;
  s.address = address;
  s.type = type;
  s.binding = binding;
  std::string name = raw_name;
  if (strip_underscore && name.size() > 1 && name[0] == '_') name.erase(0, 1);
  if (std::string full = demangle(name); !full.empty()) {
    s.full_name = full;
    s.short_name = without_parameters(full);
  } else {
    s.full_name = name;
    s.short_name = name;
  }
  return s;
}

std::string elf_arch_name(uint16_t machine) {
  switch (machine) {
    case 3: return "x86";
    case 62: return "x86_64";
    case 183: return "aarch64";
    case 40: return "armv7";
    case 20: return "ppc";
    case 21: return "ppc64";
    default: return {};
  }
}

std::string coff_arch_name(uint16_t machine) {
  switch (machine) {
    case 0x14c: return "x86";
    case 0x8664: return "x86_64";
    case 0xaa64:
    case 0xa641: return "aarch64";
    case 0x1c0: return "armv7";
    case 0x1c4: return "thumb2";
    default: return {};
  }
}

std::string macho_arch_name(uint32_t cpu_type) {
  switch (cpu_type) {
    case 7: return "x86";
    case 0x01000007: return "x86_64";
    case 12: return "armv7";
    case 0x0100000c: return "aarch64";
    case 18: return "ppc";
    case 0x01000012: return "ppc64";
    default: return {};
  }
}

}  // namespace bncore
