#pragma once
// Architectures, calling conventions and platforms.
//
// All three are built into the core and live as long as the core: the reference functions are
// accepted for symmetry with the other handles but never destroy anything, so an unbalanced free
// is harmless.
//
// Architecture names: "x86", "x86_64", "aarch64", "armv7", "armv7eb", "thumb2", "ppc", "ppc64",
// "ppc_le". Platform names are "<os>-<architecture>" with the operating systems "linux", "windows",
// "mac", "freebsd" and "efi" ("linux-x86_64", "windows-aarch64", ...).
//
// Register numbers belong to one architecture. They are fixed (they never change between
// versions) and follow each architecture's table: the full-width registers first, then their
// sub-registers. The full-width registers are numbered:
//   x86:     eax ecx edx ebx esp ebp esi edi = 0..7, eip 8, eflags 9, cs ds es fs gs ss 10..15,
//            xmm0..xmm7 16..23
//   x86_64:  rax rcx rdx rbx rsp rbp rsi rdi = 0..7, r8..r15 8..15, rip 16, rflags 17,
//            cs ds es fs gs ss 18..23, xmm0..xmm15 24..39
//   aarch64: x0..x30 = 0..30, sp 31, xzr 32, pc 33, nzcv 34, v0..v31 35..66
//   armv7, armv7eb, thumb2: r0..r12 = 0..12, sp 13, lr 14, pc 15, cpsr 16, fpscr 17, q0..q15 18..33
//   ppc, ppc64, ppc_le: r0..r31 = 0..31, f0..f31 32..63, lr 64, ctr 65, cr0..cr7 66..73, xer 74
// Sub-registers (eax of rax, w0 of x0, d0 of q0/v0, ...) follow; look them up by name.
// Names are the lower-case assembler spellings; aliases (aarch64 lr/fp, arm r13/r14/r15, sb, sl,
// fp, ip, ppc sp) are accepted by BNGetArchitectureRegisterByName, while BNGetArchitectureRegisterName
// gives the canonical name.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

#define BN_INVALID_REGISTER 0xffffffffu

typedef enum BNEndianness {
  LittleEndian = 0,
  BigEndian = 1,
} BNEndianness;

// How writing a sub-register affects the rest of its full-width register.
typedef enum BNImplicitRegisterExtend {
  NoExtend = 0,
  ZeroExtendToFullWidth = 1,
  SignExtendToFullWidth = 2,
} BNImplicitRegisterExtend;

typedef struct BNRegisterInfo {
  uint32_t full_width_register;  // the register itself for a full-width register
  size_t offset;                 // byte offset inside the full-width register
  size_t size;                   // bytes
  BNImplicitRegisterExtend extend;
} BNRegisterInfo;

// Register number lists handed out by the core are released with BNFreeRegisterList.
BINARYNINJACOREAPI void BNFreeRegisterList(uint32_t* regs);

// --- architectures -----------------------------------------------------------------------------
// Null when no architecture has that name.
BINARYNINJACOREAPI BNArchitecture* BNGetArchitectureByName(const char* name);
BINARYNINJACOREAPI BNArchitecture** BNGetArchitectureList(size_t* count);
BINARYNINJACOREAPI void BNFreeArchitectureList(BNArchitecture** archs);
BINARYNINJACOREAPI BNArchitecture* BNNewArchitectureReference(BNArchitecture* arch);
BINARYNINJACOREAPI void BNFreeArchitecture(BNArchitecture* arch);

BINARYNINJACOREAPI char* BNGetArchitectureName(BNArchitecture* arch);
BINARYNINJACOREAPI BNEndianness BNGetArchitectureEndianness(BNArchitecture* arch);
BINARYNINJACOREAPI size_t BNGetArchitectureAddressSize(BNArchitecture* arch);
BINARYNINJACOREAPI size_t BNGetArchitectureDefaultIntegerSize(BNArchitecture* arch);
BINARYNINJACOREAPI size_t BNGetArchitectureInstructionAlignment(BNArchitecture* arch);
BINARYNINJACOREAPI size_t BNGetArchitectureMaxInstructionLength(BNArchitecture* arch);

// The register's canonical name; the empty string for a number the architecture does not have.
BINARYNINJACOREAPI char* BNGetArchitectureRegisterName(BNArchitecture* arch, uint32_t reg);
// BN_INVALID_REGISTER when the name is unknown.
BINARYNINJACOREAPI uint32_t BNGetArchitectureRegisterByName(BNArchitecture* arch, const char* name);
// An unknown register gives a zero-sized info whose full-width register is BN_INVALID_REGISTER.
BINARYNINJACOREAPI BNRegisterInfo BNGetArchitectureRegisterInfo(BNArchitecture* arch, uint32_t reg);
BINARYNINJACOREAPI uint32_t BNGetArchitectureStackPointerRegister(BNArchitecture* arch);
// BN_INVALID_REGISTER for an architecture whose calls keep the return address on the stack.
BINARYNINJACOREAPI uint32_t BNGetArchitectureLinkRegister(BNArchitecture* arch);
BINARYNINJACOREAPI uint32_t* BNGetAllArchitectureRegisters(BNArchitecture* arch, size_t* count);
BINARYNINJACOREAPI uint32_t* BNGetFullWidthArchitectureRegisters(BNArchitecture* arch, size_t* count);

BINARYNINJACOREAPI BNCallingConvention** BNGetArchitectureCallingConventions(BNArchitecture* arch,
                                                                             size_t* count);
BINARYNINJACOREAPI BNCallingConvention* BNGetArchitectureCallingConventionByName(BNArchitecture* arch,
                                                                                 const char* name);
BINARYNINJACOREAPI BNCallingConvention* BNGetArchitectureDefaultCallingConvention(BNArchitecture* arch);

// --- calling conventions -------------------------------------------------------------------------
BINARYNINJACOREAPI BNCallingConvention* BNNewCallingConventionReference(BNCallingConvention* cc);
BINARYNINJACOREAPI void BNFreeCallingConvention(BNCallingConvention* cc);
BINARYNINJACOREAPI void BNFreeCallingConventionList(BNCallingConvention** ccs, size_t count);

BINARYNINJACOREAPI char* BNGetCallingConventionName(BNCallingConvention* cc);
BINARYNINJACOREAPI BNArchitecture* BNGetCallingConventionArchitecture(BNCallingConvention* cc);
// Registers that carry integer and pointer arguments, in argument order.
BINARYNINJACOREAPI uint32_t* BNGetCallingConventionIntegerArgumentRegisters(BNCallingConvention* cc,
                                                                            size_t* count);
BINARYNINJACOREAPI uint32_t* BNGetCallingConventionFloatArgumentRegisters(BNCallingConvention* cc,
                                                                          size_t* count);
BINARYNINJACOREAPI uint32_t* BNGetCallingConventionCalleeSavedRegisters(BNCallingConvention* cc,
                                                                        size_t* count);
BINARYNINJACOREAPI uint32_t BNGetIntegerReturnValueRegister(BNCallingConvention* cc);
// BN_INVALID_REGISTER when wide results are not split over a second register.
BINARYNINJACOREAPI uint32_t BNGetHighIntegerReturnValueRegister(BNCallingConvention* cc);
// Stack alignment at a call, in bytes.
BINARYNINJACOREAPI size_t BNGetCallingConventionStackAlignment(BNCallingConvention* cc);
// Whether the caller reserves stack space for the register arguments (Windows x86-64).
BINARYNINJACOREAPI bool BNIsStackReservedForArgumentRegisters(BNCallingConvention* cc);
// Whether the callee pops its stack arguments (stdcall).
BINARYNINJACOREAPI bool BNIsStackAdjustedOnReturn(BNCallingConvention* cc);

// --- platforms -----------------------------------------------------------------------------------
// Null when no platform has that name.
BINARYNINJACOREAPI BNPlatform* BNGetPlatformByName(const char* name);
BINARYNINJACOREAPI BNPlatform** BNGetPlatformList(size_t* count);
BINARYNINJACOREAPI BNPlatform** BNGetPlatformListByArchitecture(BNArchitecture* arch, size_t* count);
BINARYNINJACOREAPI BNPlatform** BNGetPlatformListByOS(const char* os, size_t* count);
BINARYNINJACOREAPI void BNFreePlatformList(BNPlatform** platforms, size_t count);
BINARYNINJACOREAPI BNPlatform* BNNewPlatformReference(BNPlatform* platform);
BINARYNINJACOREAPI void BNFreePlatform(BNPlatform* platform);

BINARYNINJACOREAPI char* BNGetPlatformName(BNPlatform* platform);
// "linux", "windows", "mac", "freebsd" or "efi".
BINARYNINJACOREAPI char* BNGetPlatformOSName(BNPlatform* platform);
BINARYNINJACOREAPI BNArchitecture* BNGetPlatformArchitecture(BNPlatform* platform);
BINARYNINJACOREAPI BNCallingConvention* BNGetPlatformDefaultCallingConvention(BNPlatform* platform);
BINARYNINJACOREAPI BNCallingConvention** BNGetPlatformCallingConventions(BNPlatform* platform,
                                                                        size_t* count);

BN_END_DECLS
