#include "types/conventions.h"

#include <algorithm>

#include "binaryninjacore/architecture.h"

namespace bncore {

namespace {

template <typename Getter>
std::vector<uint32_t> registers_of(BNCallingConvention* convention, Getter get) {
  size_t count = 0;
  uint32_t* regs = get(convention, &count);
  std::vector<uint32_t> out(regs, regs + (regs ? count : 0));
  BNFreeRegisterList(regs);
  return out;
}

Location register_location(uint32_t reg) {
  return Location{true, BNVariable{RegisterVariableSourceType, 0, static_cast<int64_t>(reg)}};
}

Location stack_location(int64_t offset) {
  return Location{true, BNVariable{StackVariableSourceType, 0, offset}};
}

uint64_t align_up(uint64_t value, uint64_t alignment) {
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace

size_t arch_address_size(BNArchitecture* arch) { return arch ? BNGetArchitectureAddressSize(arch) : 8; }

size_t arch_default_int_size(BNArchitecture* arch) { return arch ? BNGetArchitectureDefaultIntegerSize(arch) : 4; }

// Parameters that fit a register go in the convention's next register of their kind (integer or
// float); a convention that reserves stack for its register arguments (x86-64 Windows) assigns
// registers by position instead. What does not fit a register or finds none left goes on the
// stack, above the return address when the call pushes one and above the reserved area.
void fill_default_locations(BNCallingConvention* convention, std::vector<Parameter>& params,
                            bool return_default, Location& return_location) {
  if (!convention) return;
  BNArchitecture* arch = BNGetCallingConventionArchitecture(convention);
  const uint64_t address_size = arch_address_size(arch);
  std::vector<uint32_t> int_regs = registers_of(convention, BNGetCallingConventionIntegerArgumentRegisters);
  std::vector<uint32_t> float_regs = registers_of(convention, BNGetCallingConventionFloatArgumentRegisters);
  const bool positional = BNIsStackReservedForArgumentRegisters(convention);
  const bool return_address_on_stack = !arch || BNGetArchitectureLinkRegister(arch) == BN_INVALID_REGISTER;

  int64_t stack_offset = return_address_on_stack ? static_cast<int64_t>(address_size) : 0;
  if (positional) stack_offset += static_cast<int64_t>(int_regs.size() * address_size);

  size_t next_int = 0;
  size_t next_float = 0;
  for (size_t i = 0; i < params.size(); ++i) {
    Parameter& p = params[i];
    const BNType* type = p.type.type.get();
    const uint64_t width = type ? type->width : address_size;
    const bool is_float = type && type->cls == FloatTypeClass;
    const bool fits = width <= address_size || (is_float && width <= 16);

    std::optional<uint32_t> reg;
    if (fits) {
      if (positional) {
        const auto& regs = is_float && !float_regs.empty() ? float_regs : int_regs;
        if (i < regs.size()) reg = regs[i];
      } else if (is_float && !float_regs.empty()) {
        if (next_float < float_regs.size()) reg = float_regs[next_float++];
      } else if (next_int < int_regs.size()) {
        reg = int_regs[next_int++];
      }
    }
    Location loc;
    if (reg) {
      loc = register_location(*reg);
    } else {
      loc = stack_location(stack_offset);
      stack_offset += static_cast<int64_t>(align_up(std::max<uint64_t>(width, address_size), address_size));
    }
    if (p.default_location) p.location = loc;
  }

  if (return_default) {
    uint32_t reg = BNGetIntegerReturnValueRegister(convention);
    return_location = Location{};
    if (reg != BN_INVALID_REGISTER) return_location = register_location(reg);
  }
}

}  // namespace bncore
