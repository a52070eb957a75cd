#pragma once
// The core's architectures, calling conventions and platforms. They are built once, on first use,
// and never destroyed, so other subsystems may keep plain pointers to them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "binaryninjacore/architecture.h"

namespace bncore {

enum class ArchId { X86, X86_64, AArch64, ARMv7, ARMv7BE, Thumb2, PPC, PPC64, PPCLE };

struct Register {
  std::string name;
  BNRegisterInfo info;
};

}  // namespace bncore

struct BNCallingConvention {
  std::string name;
  BNArchitecture* arch = nullptr;
  std::vector<uint32_t> int_args;
  std::vector<uint32_t> float_args;
  std::vector<uint32_t> callee_saved;
  uint32_t int_return = BN_INVALID_REGISTER;
  uint32_t high_int_return = BN_INVALID_REGISTER;
  size_t stack_alignment = 0;
  bool stack_reserved_for_args = false;
  bool stack_adjusted_on_return = false;
};

struct BNArchitecture {
  bncore::ArchId id{};
  std::string name;
  size_t address_size = 0;
  size_t default_int_size = 4;
  BNEndianness endianness = LittleEndian;
  size_t instruction_alignment = 1;
  size_t max_instruction_length = 1;

  std::vector<bncore::Register> registers;  // indexed by register number
  std::unordered_map<std::string, uint32_t> register_numbers;  // canonical names and aliases
  uint32_t stack_pointer = BN_INVALID_REGISTER;
  uint32_t link_register = BN_INVALID_REGISTER;

  std::vector<BNCallingConvention*> calling_conventions;  // the first one is the default
  BNCallingConvention* default_calling_convention() const {
    return calling_conventions.empty() ? nullptr : calling_conventions.front();
  }
  // BN_INVALID_REGISTER when unknown.
  uint32_t register_by_name(std::string_view reg) const;
  // Empty for an unknown number.
  std::string_view register_name(uint32_t reg) const;
  BNCallingConvention* calling_convention(std::string_view cc) const;
};

struct BNPlatform {
  std::string name;  // "<os>-<arch>"
  std::string os;
  BNArchitecture* arch = nullptr;
  BNCallingConvention* default_cc = nullptr;
  std::vector<BNCallingConvention*> calling_conventions;
};

namespace bncore {

// Null when unknown.
BNArchitecture* find_architecture(std::string_view name);
BNPlatform* find_platform(std::string_view name);
const std::vector<BNArchitecture*>& all_architectures();
const std::vector<BNPlatform*>& all_platforms();

// Builds the register table of an architecture (registers.cpp).
void add_registers(BNArchitecture& arch);
// Builds the calling conventions of an architecture, default first (calling_conventions.cpp).
void add_calling_conventions(BNArchitecture& arch);

}  // namespace bncore
