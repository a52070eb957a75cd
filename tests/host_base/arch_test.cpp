// Architectures, calling conventions and platforms, through the API library and the C interface.
#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

using namespace BinaryNinja;

namespace {

struct ArchCase {
  const char* name;
  size_t address_size;
  BNEndianness endianness;
  size_t alignment;
  size_t max_length;
  const char* stack_pointer;
  const char* link_register;  // null: none
};

const ArchCase kArchs[] = {
    {"x86", 4, LittleEndian, 1, 15, "esp", nullptr},
    {"x86_64", 8, LittleEndian, 1, 15, "rsp", nullptr},
    {"aarch64", 8, LittleEndian, 4, 4, "sp", "x30"},
    {"armv7", 4, LittleEndian, 4, 4, "sp", "lr"},
    {"armv7eb", 4, BigEndian, 4, 4, "sp", "lr"},
    {"thumb2", 4, LittleEndian, 2, 4, "sp", "lr"},
    {"ppc", 4, BigEndian, 4, 4, "r1", "lr"},
    {"ppc64", 8, BigEndian, 4, 4, "r1", "lr"},
    {"ppc_le", 4, LittleEndian, 4, 4, "r1", "lr"},
};

std::vector<std::string> register_names(Ref<Architecture> arch, const std::vector<uint32_t>& regs) {
  std::vector<std::string> out;
  for (uint32_t r : regs) out.push_back(arch->GetRegisterName(r));
  return out;
}

TEST(Architecture, PropertiesOfEveryArchitecture) {
  std::set<std::string> listed;
  for (const auto& a : Architecture::GetList()) listed.insert(a->GetName());
  for (const ArchCase& c : kArchs) {
    SCOPED_TRACE(c.name);
    Ref<Architecture> arch = Architecture::GetByName(c.name);
    ASSERT_TRUE(arch);
    EXPECT_TRUE(listed.count(c.name));
    EXPECT_EQ(arch->GetName(), c.name);
    EXPECT_EQ(arch->GetAddressSize(), c.address_size);
    EXPECT_EQ(arch->GetDefaultIntegerSize(), 4u);
    EXPECT_EQ(arch->GetEndianness(), c.endianness);
    EXPECT_EQ(arch->GetInstructionAlignment(), c.alignment);
    EXPECT_EQ(arch->GetMaxInstructionLength(), c.max_length);
    EXPECT_EQ(arch->GetRegisterName(arch->GetStackPointerRegister()), c.stack_pointer);
    if (c.link_register)
      EXPECT_EQ(arch->GetRegisterName(arch->GetLinkRegister()), c.link_register);
    else
      EXPECT_EQ(arch->GetLinkRegister(), BN_INVALID_REGISTER);
    // The stack pointer is as wide as an address.
    EXPECT_EQ(arch->GetRegisterInfo(arch->GetStackPointerRegister()).size, c.address_size);
  }
  EXPECT_FALSE(Architecture::GetByName("mips"));
  EXPECT_FALSE(Architecture::GetByName(""));
  EXPECT_EQ(BNGetArchitectureByName(nullptr), nullptr);
}

TEST(Architecture, EveryRegisterNameRoundTripsAndNamesAreUnique) {
  for (const auto& arch : Architecture::GetList()) {
    SCOPED_TRACE(arch->GetName());
    std::set<std::string> seen;
    std::vector<uint32_t> regs = arch->GetAllRegisters();
    ASSERT_FALSE(regs.empty());
    for (uint32_t r : regs) {
      std::string name = arch->GetRegisterName(r);
      ASSERT_FALSE(name.empty()) << r;
      EXPECT_TRUE(seen.insert(name).second) << name;
      EXPECT_EQ(arch->GetRegisterByName(name), r) << name;
      // A sub-register lies inside its full-width register.
      BNRegisterInfo info = arch->GetRegisterInfo(r);
      BNRegisterInfo full = arch->GetRegisterInfo(info.full_width_register);
      EXPECT_EQ(full.full_width_register, info.full_width_register) << name;
      EXPECT_LE(info.offset + info.size, full.size) << name;
    }
    for (uint32_t r : arch->GetFullWidthRegisters()) EXPECT_EQ(arch->GetRegisterInfo(r).full_width_register, r);
    uint32_t past = static_cast<uint32_t>(regs.size());
    EXPECT_EQ(arch->GetRegisterName(past), "");
    EXPECT_EQ(arch->GetRegisterName(BN_INVALID_REGISTER), "");
    EXPECT_EQ(arch->GetRegisterInfo(past).full_width_register, BN_INVALID_REGISTER);
    EXPECT_EQ(arch->GetRegisterInfo(past).size, 0u);
    EXPECT_EQ(arch->GetRegisterByName("no_such_register"), BN_INVALID_REGISTER);
  }
}

// The documented numbers are an interface: they must not move.
TEST(Architecture, DocumentedRegisterNumbers) {
  struct Fixed {
    const char* arch;
    const char* reg;
    uint32_t number;
  };
  const Fixed fixed[] = {
      {"x86", "eax", 0},      {"x86", "esp", 4},      {"x86", "edi", 7},      {"x86", "eip", 8},
      {"x86", "xmm7", 23},    {"x86_64", "rax", 0},   {"x86_64", "rsp", 4},   {"x86_64", "rdi", 7},
      {"x86_64", "r8", 8},    {"x86_64", "r15", 15},  {"x86_64", "rip", 16},  {"x86_64", "xmm0", 24},
      {"x86_64", "xmm15", 39}, {"aarch64", "x0", 0},  {"aarch64", "x30", 30}, {"aarch64", "sp", 31},
      {"aarch64", "xzr", 32}, {"aarch64", "pc", 33},  {"aarch64", "v0", 35},  {"aarch64", "v31", 66},
      {"armv7", "r0", 0},     {"armv7", "r12", 12},   {"armv7", "sp", 13},    {"armv7", "lr", 14},
      {"armv7", "pc", 15},    {"thumb2", "q15", 33},  {"ppc", "r0", 0},       {"ppc", "r31", 31},
      {"ppc", "f0", 32},      {"ppc", "lr", 64},      {"ppc64", "ctr", 65},   {"ppc64", "xer", 74},
  };
  for (const Fixed& f : fixed)
    EXPECT_EQ(Architecture::GetByName(f.arch)->GetRegisterByName(f.reg), f.number) << f.arch << " " << f.reg;
}

TEST(Architecture, SubRegistersAndAliases) {
  struct Sub {
    const char* arch;
    const char* reg;
    const char* full;
    size_t offset;
    size_t size;
  };
  const Sub subs[] = {
      {"x86_64", "eax", "rax", 0, 4},  {"x86_64", "ax", "rax", 0, 2},   {"x86_64", "al", "rax", 0, 1},
      {"x86_64", "ah", "rax", 1, 1},   {"x86_64", "r8d", "r8", 0, 4},   {"x86_64", "r15w", "r15", 0, 2},
      {"x86_64", "r9b", "r9", 0, 1},   {"x86_64", "spl", "rsp", 0, 1},  {"x86_64", "edi", "rdi", 0, 4},
      {"x86", "bh", "ebx", 1, 1},      {"x86", "si", "esi", 0, 2},      {"aarch64", "w0", "x0", 0, 4},
      {"aarch64", "w30", "x30", 0, 4}, {"aarch64", "wzr", "xzr", 0, 4}, {"aarch64", "wsp", "sp", 0, 4},
      {"aarch64", "d3", "v3", 0, 8},   {"aarch64", "s31", "v31", 0, 4}, {"armv7", "d1", "q0", 8, 8},
      {"armv7", "s3", "q0", 12, 4},    {"armv7", "d31", "q15", 8, 8},   {"ppc64", "r3", "r3", 0, 8},
  };
  for (const Sub& s : subs) {
    SCOPED_TRACE(std::string(s.arch) + " " + s.reg);
    Ref<Architecture> arch = Architecture::GetByName(s.arch);
    BNRegisterInfo info = arch->GetRegisterInfo(arch->GetRegisterByName(s.reg));
    EXPECT_EQ(arch->GetRegisterName(info.full_width_register), s.full);
    EXPECT_EQ(info.offset, s.offset);
    EXPECT_EQ(info.size, s.size);
  }
  // 32-bit writes clear the upper half on x86-64 and AArch64, 16- and 8-bit ones do not.
  Ref<Architecture> x64 = Architecture::GetByName("x86_64");
  EXPECT_EQ(x64->GetRegisterInfo(x64->GetRegisterByName("ecx")).extend, ZeroExtendToFullWidth);
  EXPECT_EQ(x64->GetRegisterInfo(x64->GetRegisterByName("cx")).extend, NoExtend);

  struct Alias {
    const char* arch;
    const char* alias;
    const char* canonical;
  };
  const Alias aliases[] = {
      {"aarch64", "lr", "x30"}, {"aarch64", "fp", "x29"}, {"armv7", "r13", "sp"},
      {"armv7", "r14", "lr"},   {"armv7", "r15", "pc"},   {"thumb2", "fp", "r11"},
      {"thumb2", "ip", "r12"},  {"armv7", "sb", "r9"},    {"ppc", "sp", "r1"},
  };
  for (const Alias& a : aliases) {
    Ref<Architecture> arch = Architecture::GetByName(a.arch);
    uint32_t r = arch->GetRegisterByName(a.alias);
    ASSERT_NE(r, BN_INVALID_REGISTER) << a.arch << " " << a.alias;
    EXPECT_EQ(arch->GetRegisterName(r), a.canonical) << a.arch << " " << a.alias;
  }
}

// The instruction decoder names registers its own way; every general-purpose register it can
// name must be one we know, or instruction operands could not be mapped onto register numbers.
TEST(Architecture, DecoderRegisterNamesAreKnown) {
  struct Decoder {
    const char* arch;
    cs_arch cs;
    cs_mode mode;
    std::vector<unsigned> regs;
  };
  std::vector<Decoder> decoders;
  {
    std::vector<unsigned> x64 = {X86_REG_RAX, X86_REG_RBX, X86_REG_RCX, X86_REG_RDX, X86_REG_RSI,
                                 X86_REG_RDI, X86_REG_RBP, X86_REG_RSP, X86_REG_RIP, X86_REG_EAX,
                                 X86_REG_ESP, X86_REG_AX,  X86_REG_AL,  X86_REG_AH,  X86_REG_SPL,
                                 X86_REG_BPL, X86_REG_SIL, X86_REG_DIL, X86_REG_XMM0, X86_REG_XMM15,
                                 X86_REG_FS,  X86_REG_GS};
    for (unsigned r = X86_REG_R8; r <= X86_REG_R15; ++r) x64.push_back(r);
    for (unsigned r = X86_REG_R8B; r <= X86_REG_R15B; ++r) x64.push_back(r);
    for (unsigned r = X86_REG_R8D; r <= X86_REG_R15D; ++r) x64.push_back(r);
    for (unsigned r = X86_REG_R8W; r <= X86_REG_R15W; ++r) x64.push_back(r);
    decoders.push_back({"x86_64", CS_ARCH_X86, CS_MODE_64, x64});
    decoders.push_back({"x86", CS_ARCH_X86, CS_MODE_32,
                        {X86_REG_EAX, X86_REG_EBX, X86_REG_ECX, X86_REG_EDX, X86_REG_ESI, X86_REG_EDI,
                         X86_REG_EBP, X86_REG_ESP, X86_REG_EIP, X86_REG_AX, X86_REG_BL, X86_REG_DH}});
  }
  {
    std::vector<unsigned> a64 = {ARM64_REG_SP, ARM64_REG_WSP, ARM64_REG_XZR, ARM64_REG_WZR,
                                 ARM64_REG_NZCV};
    for (unsigned r = ARM64_REG_X0; r <= ARM64_REG_X28; ++r) a64.push_back(r);
    a64.push_back(ARM64_REG_X29);
    a64.push_back(ARM64_REG_X30);
    for (unsigned r = ARM64_REG_W0; r <= ARM64_REG_W30; ++r) a64.push_back(r);
    for (unsigned r = ARM64_REG_D0; r <= ARM64_REG_D31; ++r) a64.push_back(r);
    for (unsigned r = ARM64_REG_Q0; r <= ARM64_REG_Q31; ++r) a64.push_back(r);
    for (unsigned r = ARM64_REG_S0; r <= ARM64_REG_S31; ++r) a64.push_back(r);
    decoders.push_back({"aarch64", CS_ARCH_ARM64, CS_MODE_ARM, a64});
  }
  {
    std::vector<unsigned> arm = {ARM_REG_SP, ARM_REG_LR, ARM_REG_PC, ARM_REG_CPSR};
    for (unsigned r = ARM_REG_R0; r <= ARM_REG_R12; ++r) arm.push_back(r);
    for (unsigned r = ARM_REG_D0; r <= ARM_REG_D31; ++r) arm.push_back(r);
    for (unsigned r = ARM_REG_S0; r <= ARM_REG_S31; ++r) arm.push_back(r);
    for (unsigned r = ARM_REG_Q0; r <= ARM_REG_Q15; ++r) arm.push_back(r);
    decoders.push_back({"armv7", CS_ARCH_ARM, CS_MODE_ARM, arm});
    decoders.push_back({"thumb2", CS_ARCH_ARM, CS_MODE_THUMB, arm});
  }
  {
    std::vector<unsigned> ppc = {PPC_REG_LR, PPC_REG_CTR};
    for (unsigned r = PPC_REG_R0; r <= PPC_REG_R31; ++r) ppc.push_back(r);
    for (unsigned r = PPC_REG_F0; r <= PPC_REG_F31; ++r) ppc.push_back(r);
    for (unsigned r = PPC_REG_CR0; r <= PPC_REG_CR7; ++r) ppc.push_back(r);
    decoders.push_back({"ppc", CS_ARCH_PPC, cs_mode(CS_MODE_32 | CS_MODE_BIG_ENDIAN), ppc});
    decoders.push_back({"ppc64", CS_ARCH_PPC, cs_mode(CS_MODE_64 | CS_MODE_BIG_ENDIAN), ppc});
  }
  for (const Decoder& d : decoders) {
    SCOPED_TRACE(d.arch);
    csh handle = 0;
    ASSERT_EQ(cs_open(d.cs, d.mode, &handle), CS_ERR_OK);
    Ref<Architecture> arch = Architecture::GetByName(d.arch);
    for (unsigned r : d.regs) {
      const char* name = cs_reg_name(handle, r);
      ASSERT_NE(name, nullptr) << r;
      EXPECT_NE(arch->GetRegisterByName(name), BN_INVALID_REGISTER) << name;
    }
    cs_close(&handle);
  }
}

struct CcCase {
  const char* platform;
  const char* cc;
  std::vector<std::string> int_args;
  const char* ret;
  std::vector<std::string> some_callee_saved;
};

TEST(CallingConvention, DefaultConventionOfPlatforms) {
  const std::vector<CcCase> cases = {
      {"linux-x86_64", "sysv", {"rdi", "rsi", "rdx", "rcx", "r8", "r9"}, "rax", {"rbx", "rbp", "r12", "r15"}},
      {"mac-x86_64", "sysv", {"rdi", "rsi", "rdx", "rcx", "r8", "r9"}, "rax", {"rbx"}},
      {"freebsd-x86_64", "sysv", {"rdi", "rsi", "rdx", "rcx", "r8", "r9"}, "rax", {"rbx"}},
      {"windows-x86_64", "win64", {"rcx", "rdx", "r8", "r9"}, "rax", {"rbx", "rdi", "rsi", "r12"}},
      {"efi-x86_64", "win64", {"rcx", "rdx", "r8", "r9"}, "rax", {"rdi"}},
      {"linux-aarch64", "cdecl", {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"}, "x0", {"x19", "x28"}},
      {"windows-aarch64", "cdecl", {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"}, "x0", {"x19"}},
      {"mac-aarch64", "cdecl", {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"}, "x0", {"x19"}},
      {"linux-armv7", "cdecl", {"r0", "r1", "r2", "r3"}, "r0", {"r4", "r11"}},
      {"linux-thumb2", "cdecl", {"r0", "r1", "r2", "r3"}, "r0", {"r4"}},
      {"windows-armv7", "cdecl", {"r0", "r1", "r2", "r3"}, "r0", {"r4"}},
      {"linux-x86", "cdecl", {}, "eax", {"ebx", "esi", "edi", "ebp"}},
      {"windows-x86", "cdecl", {}, "eax", {"ebx"}},
      {"efi-x86", "cdecl", {}, "eax", {"ebx"}},
      {"linux-ppc", "sysv", {"r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"}, "r3", {"r14", "r31"}},
      {"linux-ppc64", "sysv", {"r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10"}, "r3", {"r14"}},
  };
  for (const CcCase& c : cases) {
    SCOPED_TRACE(c.platform);
    Ref<Platform> platform = Platform::GetByName(c.platform);
    ASSERT_TRUE(platform);
    Ref<CallingConvention> cc = platform->GetDefaultCallingConvention();
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->GetName(), c.cc);
    Ref<Architecture> arch = cc->GetArchitecture();
    ASSERT_TRUE(arch);
    EXPECT_EQ(arch->GetObject(), platform->GetArchitecture()->GetObject());
    EXPECT_EQ(register_names(arch, cc->GetIntegerArgumentRegisters()), c.int_args);
    EXPECT_EQ(arch->GetRegisterName(cc->GetIntegerReturnValueRegister()), c.ret);
    std::vector<std::string> saved = register_names(arch, cc->GetCalleeSavedRegisters());
    for (const std::string& s : c.some_callee_saved)
      EXPECT_NE(std::find(saved.begin(), saved.end(), s), saved.end()) << s;
    // No argument register is callee-saved.
    for (const std::string& a : c.int_args)
      EXPECT_EQ(std::find(saved.begin(), saved.end(), a), saved.end()) << a;
    EXPECT_GE(cc->GetStackAlignment(), arch->GetAddressSize());
    // The default convention is one of the platform's conventions.
    bool listed = false;
    for (const auto& other : platform->GetCallingConventions()) listed |= other->GetObject() == cc->GetObject();
    EXPECT_TRUE(listed);
  }
}

TEST(CallingConvention, ConventionFlagsAndLookup) {
  Ref<Architecture> x64 = Architecture::GetByName("x86_64");
  EXPECT_TRUE(x64->GetCallingConventionByName("win64")->IsStackReservedForArgumentRegisters());
  EXPECT_FALSE(x64->GetCallingConventionByName("sysv")->IsStackReservedForArgumentRegisters());
  EXPECT_EQ(x64->GetDefaultCallingConvention()->GetName(), "sysv");
  EXPECT_FALSE(x64->GetCallingConventionByName("stdcall"));

  Ref<Architecture> x86 = Architecture::GetByName("x86");
  EXPECT_TRUE(x86->GetCallingConventionByName("stdcall")->IsStackAdjustedOnReturn());
  EXPECT_FALSE(x86->GetCallingConventionByName("cdecl")->IsStackAdjustedOnReturn());
  Ref<CallingConvention> fastcall = x86->GetCallingConventionByName("fastcall");
  EXPECT_EQ(register_names(x86, fastcall->GetIntegerArgumentRegisters()),
            (std::vector<std::string>{"ecx", "edx"}));

  Ref<CallingConvention> a64 = Architecture::GetByName("aarch64")->GetDefaultCallingConvention();
  EXPECT_EQ(a64->GetFloatArgumentRegisters().size(), 8u);
  EXPECT_EQ(Architecture::GetByName("aarch64")->GetRegisterName(a64->GetHighIntegerReturnValueRegister()), "x1");

  // The C interface copes with a null handle everywhere.
  size_t count = 99;
  EXPECT_EQ(BNGetCallingConventionIntegerArgumentRegisters(nullptr, &count), nullptr);
  EXPECT_EQ(count, 0u);
  char* name = BNGetCallingConventionName(nullptr);
  EXPECT_STREQ(name, "");
  BNFreeString(name);
}

TEST(Platform, NamesArchitecturesAndLists) {
  struct P {
    const char* name;
    const char* os;
    const char* arch;
  };
  const P expected[] = {
      {"windows-x86", "windows", "x86"},     {"windows-x86_64", "windows", "x86_64"},
      {"windows-aarch64", "windows", "aarch64"}, {"windows-armv7", "windows", "armv7"},
      {"linux-x86", "linux", "x86"},         {"linux-x86_64", "linux", "x86_64"},
      {"linux-aarch64", "linux", "aarch64"}, {"linux-armv7", "linux", "armv7"},
      {"linux-thumb2", "linux", "thumb2"},   {"linux-ppc", "linux", "ppc"},
      {"linux-ppc64", "linux", "ppc64"},     {"mac-x86_64", "mac", "x86_64"},
      {"mac-aarch64", "mac", "aarch64"},     {"freebsd-x86_64", "freebsd", "x86_64"},
      {"freebsd-aarch64", "freebsd", "aarch64"}, {"efi-x86", "efi", "x86"},
      {"efi-x86_64", "efi", "x86_64"},       {"efi-aarch64", "efi", "aarch64"},
  };
  std::set<std::string> all;
  for (const auto& p : Platform::GetList()) EXPECT_TRUE(all.insert(p->GetName()).second) << p->GetName();
  for (const P& e : expected) {
    SCOPED_TRACE(e.name);
    Ref<Platform> p = Platform::GetByName(e.name);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->GetName(), e.name);
    EXPECT_EQ(p->GetOSName(), e.os);
    EXPECT_EQ(p->GetArchitecture()->GetName(), e.arch);
    EXPECT_TRUE(all.count(e.name));
    // The same platform object whichever way it is reached.
    EXPECT_EQ(Platform::GetByName(e.name)->GetObject(), p->GetObject());
  }
  EXPECT_FALSE(Platform::GetByName("linux"));
  EXPECT_FALSE(Platform::GetByName("linux-mips"));
  EXPECT_FALSE(Platform::GetByName("Linux-x86_64"));
  EXPECT_EQ(BNGetPlatformByName(nullptr), nullptr);

  for (const auto& p : Platform::GetList(Architecture::GetByName("aarch64")))
    EXPECT_EQ(p->GetArchitecture()->GetName(), "aarch64");
  EXPECT_GE(Platform::GetList(Architecture::GetByName("aarch64")).size(), 5u);
  for (const auto& p : Platform::GetList(std::string("windows"))) EXPECT_EQ(p->GetOSName(), "windows");
  EXPECT_TRUE(Platform::GetList(std::string("plan9")).empty());
}

// Handles live as long as the core, so extra or missing frees never destroy them.
TEST(Platform, ReferencesAreBalancedSafe) {
  BNPlatform* p = BNGetPlatformByName("linux-x86_64");
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 3; ++i) BNFreePlatform(p);
  BNArchitecture* arch = BNGetPlatformArchitecture(p);
  BNFreeArchitecture(arch);
  BNFreeArchitecture(arch);
  BNCallingConvention* cc = BNGetPlatformDefaultCallingConvention(p);
  BNFreeCallingConvention(cc);
  char* name = BNGetPlatformName(p);
  EXPECT_STREQ(name, "linux-x86_64");
  BNFreeString(name);
  name = BNGetCallingConventionName(cc);
  EXPECT_STREQ(name, "sysv");
  BNFreeString(name);
  EXPECT_EQ(BNGetArchitectureAddressSize(arch), 8u);
  { Ref<Platform> a = new Platform(BNNewPlatformReference(p)); }
  EXPECT_EQ(Platform::GetByName("linux-x86_64")->GetArchitecture()->GetName(), "x86_64");
}

}  // namespace
