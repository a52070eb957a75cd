#pragma once
// The fields of an Android packed relocation table ("APS2"), as the published format lays them
// out: where each starts, its name in the view and the length of its SLEB128 encoding.
#include <cstdint>
#include <string>
#include <vector>

namespace analysis_elf_test {

struct PackedField {
  uint64_t address = 0;
  std::string name;
  size_t size = 0;  // bytes of the encoding (4 for the magic)
};

// Walks the table held in `bytes`, placed at `address`; stops where the bytes end.
std::vector<PackedField> packed_fields(const std::vector<uint8_t>& bytes, uint64_t address);

// The text of the type a field of `size` encoded bytes carries.
std::string sleb128_type_text(size_t size);

}  // namespace analysis_elf_test
