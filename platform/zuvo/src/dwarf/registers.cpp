// DWARF register numbers of the host's register names, per architecture (the numbering of each
// architecture's DWARF ABI supplement).
#include <string>
#include <unordered_map>

#include "dwarf/arch_info.hpp"

namespace ZUVO::dwarf::detail {
namespace {

using RegisterMap = std::unordered_map<std::string, uint16_t>;

std::string indexed(const char* prefix, int i) { return prefix + std::to_string(i); }

RegisterMap x86_64_map() {
  RegisterMap m;
  // DWARF order of the general registers: rax rdx rcx rbx rsi rdi rbp rsp r8..r15.
  const char* full[] = {"rax", "rdx", "rcx", "rbx", "rsi", "rdi", "rbp", "rsp"};
  const char* dword[] = {"eax", "edx", "ecx", "ebx", "esi", "edi", "ebp", "esp"};
  const char* word[] = {"ax", "dx", "cx", "bx", "si", "di", "bp", "sp"};
  const char* byte[] = {"al", "dl", "cl", "bl", "sil", "dil", "bpl", "spl"};
  for (uint16_t i = 0; i < 8; ++i) {
    m[full[i]] = m[dword[i]] = m[word[i]] = m[byte[i]] = i;
  }
  m["ah"] = 0, m["dh"] = 1, m["ch"] = 2, m["bh"] = 3;
  for (uint16_t i = 8; i < 16; ++i) {
    const std::string r = indexed("r", i);
    m[r] = m[r + "d"] = m[r + "w"] = m[r + "b"] = i;
  }
  m["rip"] = m["eip"] = m["ip"] = 16;
  for (uint16_t i = 0; i < 16; ++i)
    m[indexed("xmm", i)] = m[indexed("ymm", i)] = m[indexed("zmm", i)] = static_cast<uint16_t>(17 + i);
  for (uint16_t i = 0; i < 8; ++i) {
    m[indexed("st", i)] = static_cast<uint16_t>(33 + i);
    m[indexed("mm", i)] = static_cast<uint16_t>(41 + i);
  }
  m["rflags"] = m["eflags"] = m["flags"] = 49;
  const char* segments[] = {"es", "cs", "ss", "ds", "fs", "gs"};
  for (uint16_t i = 0; i < 6; ++i) m[segments[i]] = static_cast<uint16_t>(50 + i);
  for (uint16_t i = 16; i < 32; ++i)
    m[indexed("xmm", i)] = m[indexed("ymm", i)] = m[indexed("zmm", i)] = static_cast<uint16_t>(67 + i - 16);
  return m;
}

RegisterMap x86_map() {
  RegisterMap m;
  const char* full[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  const char* word[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  for (uint16_t i = 0; i < 8; ++i) m[full[i]] = m[word[i]] = i;
  const char* low[] = {"al", "cl", "dl", "bl"};
  const char* high[] = {"ah", "ch", "dh", "bh"};
  for (uint16_t i = 0; i < 4; ++i) m[low[i]] = m[high[i]] = i;
  m["eip"] = m["ip"] = 8;
  m["eflags"] = m["flags"] = 9;
  for (uint16_t i = 0; i < 8; ++i) {
    m[indexed("st", i)] = static_cast<uint16_t>(11 + i);
    m[indexed("xmm", i)] = m[indexed("ymm", i)] = static_cast<uint16_t>(21 + i);
    m[indexed("mm", i)] = static_cast<uint16_t>(29 + i);
  }
  const char* segments[] = {"es", "cs", "ss", "ds", "fs", "gs"};
  for (uint16_t i = 0; i < 6; ++i) m[segments[i]] = static_cast<uint16_t>(40 + i);
  return m;
}

RegisterMap aarch64_map() {
  RegisterMap m;
  for (uint16_t i = 0; i <= 30; ++i) m[indexed("x", i)] = m[indexed("w", i)] = i;
  m["fp"] = 29;
  m["lr"] = 30;
  m["sp"] = m["wsp"] = 31;
  for (uint16_t i = 0; i < 32; ++i)
    for (const char* view : {"v", "q", "d", "s", "h", "b"}) m[indexed(view, i)] = static_cast<uint16_t>(64 + i);
  return m;
}

RegisterMap arm_map() {
  RegisterMap m;
  for (uint16_t i = 0; i <= 15; ++i) m[indexed("r", i)] = i;
  m["sb"] = 9, m["sl"] = 10, m["fp"] = 11, m["ip"] = 12, m["sp"] = 13, m["lr"] = 14, m["pc"] = 15;
  for (uint16_t i = 0; i < 32; ++i) {
    m[indexed("s", i)] = static_cast<uint16_t>(64 + i);
    m[indexed("d", i)] = static_cast<uint16_t>(256 + i);
  }
  // A quad register has no number of its own: it is named by its first double register.
  for (uint16_t i = 0; i < 16; ++i) m[indexed("q", i)] = static_cast<uint16_t>(256 + 2 * i);
  return m;
}

const RegisterMap* map_of(Editor::ARCH arch) {
  static const RegisterMap x86_64 = x86_64_map(), x86 = x86_map(), aarch64 = aarch64_map(), arm = arm_map();
  switch (arch) {
    case Editor::ARCH::X86_64: return &x86_64;
    case Editor::ARCH::X86: return &x86;
    case Editor::ARCH::AARCH64: return &aarch64;
    case Editor::ARCH::ARMV7: return &arm;
  }
  return nullptr;
}

}  // namespace

std::optional<uint16_t> dwarf_register(Editor::ARCH arch, std::string_view name) {
  const RegisterMap* map = map_of(arch);
  if (map == nullptr) return std::nullopt;
  auto found = map->find(std::string(name));
  if (found == map->end()) return std::nullopt;
  return found->second;
}

}  // namespace ZUVO::dwarf::detail
