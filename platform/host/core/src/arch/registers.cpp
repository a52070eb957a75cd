// Register tables. The order of the calls below fixes the register numbers, which are part of the
// core's interface (documented in binaryninjacore/architecture.h): append, never reorder.
#include <stdexcept>
#include <string>

#include "arch/arch.h"

namespace bncore {
namespace {

class RegisterTable {
public:
  explicit RegisterTable(BNArchitecture& arch) : arch_(arch) {}

  uint32_t full(const std::string& name, size_t size) {
    uint32_t n = next();
    return add(name, BNRegisterInfo{n, 0, size, NoExtend});
  }
  uint32_t sub(const std::string& name, uint32_t of, size_t offset, size_t size,
               BNImplicitRegisterExtend extend = NoExtend) {
    return add(name, BNRegisterInfo{of, offset, size, extend});
  }
  void alias(const std::string& name, uint32_t reg) {
    if (!arch_.register_numbers.emplace(name, reg).second)
      throw std::logic_error("duplicate register name " + name);
  }
  uint32_t operator[](const std::string& name) const { return arch_.register_numbers.at(name); }

private:
  uint32_t next() const { return static_cast<uint32_t>(arch_.registers.size()); }
  uint32_t add(const std::string& name, BNRegisterInfo info) {
    uint32_t n = next();
    arch_.registers.push_back(Register{name, info});
    alias(name, n);
    return n;
  }

  BNArchitecture& arch_;
};

std::string indexed(const char* prefix, int i) { return prefix + std::to_string(i); }

void x86_registers(RegisterTable& t) {
  const char* gprs[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  for (const char* r : gprs) t.full(r, 4);
  t.full("eip", 4);
  t.full("eflags", 4);
  for (const char* s : {"cs", "ds", "es", "fs", "gs", "ss"}) t.full(s, 2);
  for (int i = 0; i < 8; ++i) t.full(indexed("xmm", i), 16);

  const char* words[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  for (int i = 0; i < 8; ++i) t.sub(words[i], t[gprs[i]], 0, 2);
  t.sub("ip", t["eip"], 0, 2);
  t.sub("flags", t["eflags"], 0, 2);
  const char* low[] = {"al", "cl", "dl", "bl"};
  const char* high[] = {"ah", "ch", "dh", "bh"};
  for (int i = 0; i < 4; ++i) t.sub(low[i], t[gprs[i]], 0, 1);
  for (int i = 0; i < 4; ++i) t.sub(high[i], t[gprs[i]], 1, 1);
}

void x86_64_registers(RegisterTable& t) {
  const char* gprs[] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi"};
  for (const char* r : gprs) t.full(r, 8);
  for (int i = 8; i < 16; ++i) t.full(indexed("r", i), 8);
  t.full("rip", 8);
  t.full("rflags", 8);
  for (const char* s : {"cs", "ds", "es", "fs", "gs", "ss"}) t.full(s, 2);
  for (int i = 0; i < 16; ++i) t.full(indexed("xmm", i), 16);

  auto full_of = [&](int i) { return i < 8 ? t[gprs[i]] : t[indexed("r", i)]; };
  const char* dwords[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  for (int i = 0; i < 16; ++i)
    t.sub(i < 8 ? std::string(dwords[i]) : indexed("r", i) + "d", full_of(i), 0, 4, ZeroExtendToFullWidth);
  t.sub("eip", t["rip"], 0, 4, ZeroExtendToFullWidth);
  t.sub("eflags", t["rflags"], 0, 4, ZeroExtendToFullWidth);
  const char* words[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  for (int i = 0; i < 16; ++i) t.sub(i < 8 ? std::string(words[i]) : indexed("r", i) + "w", full_of(i), 0, 2);
  t.sub("ip", t["rip"], 0, 2);
  t.sub("flags", t["rflags"], 0, 2);
  const char* bytes[] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil"};
  for (int i = 0; i < 16; ++i) t.sub(i < 8 ? std::string(bytes[i]) : indexed("r", i) + "b", full_of(i), 0, 1);
  const char* high[] = {"ah", "ch", "dh", "bh"};
  for (int i = 0; i < 4; ++i) t.sub(high[i], t[gprs[i]], 1, 1);
}

void aarch64_registers(RegisterTable& t) {
  for (int i = 0; i <= 30; ++i) t.full(indexed("x", i), 8);
  t.full("sp", 8);
  t.full("xzr", 8);
  t.full("pc", 8);
  t.full("nzcv", 4);
  for (int i = 0; i < 32; ++i) t.full(indexed("v", i), 16);

  for (int i = 0; i <= 30; ++i) t.sub(indexed("w", i), t[indexed("x", i)], 0, 4, ZeroExtendToFullWidth);
  t.sub("wsp", t["sp"], 0, 4, ZeroExtendToFullWidth);
  t.sub("wzr", t["xzr"], 0, 4, ZeroExtendToFullWidth);
  // Writing a scalar SIMD register clears the rest of its vector register.
  struct View {
    const char* prefix;
    size_t size;
  };
  for (View v : {View{"q", 16}, View{"d", 8}, View{"s", 4}, View{"h", 2}, View{"b", 1}})
    for (int i = 0; i < 32; ++i)
      t.sub(indexed(v.prefix, i), t[indexed("v", i)], 0, v.size, ZeroExtendToFullWidth);
  t.alias("fp", t["x29"]);
  t.alias("lr", t["x30"]);
}

void arm_registers(RegisterTable& t) {
  for (int i = 0; i <= 12; ++i) t.full(indexed("r", i), 4);
  t.full("sp", 4);
  t.full("lr", 4);
  t.full("pc", 4);
  t.full("cpsr", 4);
  t.full("fpscr", 4);
  for (int i = 0; i < 16; ++i) t.full(indexed("q", i), 16);
  for (int i = 0; i < 32; ++i) t.sub(indexed("d", i), t[indexed("q", i / 2)], 8 * (i % 2), 8);
  for (int i = 0; i < 32; ++i) t.sub(indexed("s", i), t[indexed("q", i / 4)], 4 * (i % 4), 4);
  t.alias("r13", t["sp"]);
  t.alias("r14", t["lr"]);
  t.alias("r15", t["pc"]);
  t.alias("sb", t["r9"]);
  t.alias("sl", t["r10"]);
  t.alias("fp", t["r11"]);
  t.alias("ip", t["r12"]);
  t.alias("apsr", t["cpsr"]);
}

void ppc_registers(RegisterTable& t, size_t width) {
  for (int i = 0; i < 32; ++i) t.full(indexed("r", i), width);
  for (int i = 0; i < 32; ++i) t.full(indexed("f", i), 8);
  t.full("lr", width);
  t.full("ctr", width);
  for (int i = 0; i < 8; ++i) t.full(indexed("cr", i), 1);
  t.full("xer", width);
  t.alias("sp", t["r1"]);
}

}  // namespace

void add_registers(BNArchitecture& arch) {
  RegisterTable t(arch);
  switch (arch.id) {
    case ArchId::X86:
      x86_registers(t);
      arch.stack_pointer = t["esp"];
      break;
    case ArchId::X86_64:
      x86_64_registers(t);
      arch.stack_pointer = t["rsp"];
      break;
    case ArchId::AArch64:
      aarch64_registers(t);
      arch.stack_pointer = t["sp"];
      arch.link_register = t["x30"];
      break;
    case ArchId::ARMv7:
    case ArchId::ARMv7BE:
    case ArchId::Thumb2:
      arm_registers(t);
      arch.stack_pointer = t["sp"];
      arch.link_register = t["lr"];
      break;
    case ArchId::PPC:
    case ArchId::PPCLE:
      ppc_registers(t, 4);
      arch.stack_pointer = t["r1"];
      arch.link_register = t["lr"];
      break;
    case ArchId::PPC64:
      ppc_registers(t, 8);
      arch.stack_pointer = t["r1"];
      arch.link_register = t["lr"];
      break;
  }
}

}  // namespace bncore
