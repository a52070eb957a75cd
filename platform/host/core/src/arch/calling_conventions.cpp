// The calling conventions of each architecture; the first one added is the architecture's default.
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "arch/arch.h"

namespace bncore {
namespace {

using Names = std::initializer_list<const char*>;

class ConventionMaker {
public:
  explicit ConventionMaker(BNArchitecture& arch) : arch_(arch) {}

  BNCallingConvention& add(const char* name, Names int_args, Names callee_saved, const char* ret,
                           const char* high_ret, size_t stack_alignment) {
    auto* cc = new BNCallingConvention();
    cc->name = name;
    cc->arch = &arch_;
    cc->int_args = regs(int_args);
    cc->callee_saved = regs(callee_saved);
    cc->int_return = reg(ret);
    cc->high_int_return = high_ret ? reg(high_ret) : BN_INVALID_REGISTER;
    cc->stack_alignment = stack_alignment;
    arch_.calling_conventions.push_back(cc);
    return *cc;
  }
  std::vector<uint32_t> regs(Names names) const {
    std::vector<uint32_t> out;
    for (const char* n : names) out.push_back(reg(n));
    return out;
  }
  std::vector<uint32_t> numbered(const char* prefix, int first, int last) const {
    std::vector<uint32_t> out;
    for (int i = first; i <= last; ++i) out.push_back(reg((prefix + std::to_string(i)).c_str()));
    return out;
  }

private:
  uint32_t reg(const char* name) const {
    uint32_t r = arch_.register_by_name(name);
    if (r == BN_INVALID_REGISTER) throw std::logic_error(std::string("unknown register ") + name);
    return r;
  }

  BNArchitecture& arch_;
};

void x86_conventions(ConventionMaker& m) {
  Names saved = {"ebx", "ebp", "esi", "edi"};
  m.add("cdecl", {}, saved, "eax", "edx", 4);
  m.add("stdcall", {}, saved, "eax", "edx", 4).stack_adjusted_on_return = true;
  m.add("fastcall", {"ecx", "edx"}, saved, "eax", "edx", 4).stack_adjusted_on_return = true;
}

void x86_64_conventions(ConventionMaker& m) {
  auto& sysv = m.add("sysv", {"rdi", "rsi", "rdx", "rcx", "r8", "r9"},
                     {"rbx", "rbp", "r12", "r13", "r14", "r15"}, "rax", "rdx", 16);
  sysv.float_args = m.numbered("xmm", 0, 7);
  auto& win64 = m.add("win64", {"rcx", "rdx", "r8", "r9"},
                      {"rbx", "rbp", "rdi", "rsi", "r12", "r13", "r14", "r15"}, "rax", nullptr, 16);
  win64.float_args = m.numbered("xmm", 0, 3);
  win64.stack_reserved_for_args = true;
}

void aarch64_conventions(ConventionMaker& m) {
  auto& cc = m.add("cdecl", {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"},
                   {"x19", "x20", "x21", "x22", "x23", "x24", "x25", "x26", "x27", "x28", "x29"},
                   "x0", "x1", 16);
  cc.float_args = m.numbered("v", 0, 7);
}

void arm_conventions(ConventionMaker& m) {
  auto& cc = m.add("cdecl", {"r0", "r1", "r2", "r3"},
                   {"r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11"}, "r0", "r1", 8);
  cc.float_args = m.numbered("d", 0, 7);
}

void ppc_conventions(ConventionMaker& m, size_t stack_alignment) {
  auto& cc = m.add("sysv", {"r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"}, {}, "r3", "r4",
                   stack_alignment);
  cc.callee_saved = m.numbered("r", 14, 31);
  cc.float_args = m.numbered("f", 1, 8);
}

}  // namespace

void add_calling_conventions(BNArchitecture& arch) {
  ConventionMaker m(arch);
  switch (arch.id) {
    case ArchId::X86: x86_conventions(m); break;
    case ArchId::X86_64: x86_64_conventions(m); break;
    case ArchId::AArch64: aarch64_conventions(m); break;
    case ArchId::ARMv7:
    case ArchId::ARMv7BE:
    case ArchId::Thumb2: arm_conventions(m); break;
    case ArchId::PPC:
    case ArchId::PPCLE: ppc_conventions(m, 16); break;
    case ArchId::PPC64: ppc_conventions(m, 16); break;
  }
}

}  // namespace bncore
