/*
 * Types each RELR table the dynamic section announces, the standard one and the Android one, as an
 * array of address-sized words. run tries both tag pairs and handles a table only when both its
 * address entry and its size entry exist. process_relative turns the byte size into an entry count
 * and defines the array, clamped to the view.
 */
#include "analysis/elf/relative_relocations.h"

namespace analysis_plugin::elf::analyzers {

namespace {
using TAG = ZUVO::ELF::DynamicEntry::TAG;
}

RelativeRelocations::~RelativeRelocations() = default;

void RelativeRelocations::run() {
  for (auto [table, size] : {std::pair{TAG::RELR, TAG::RELRSZ}, std::pair{TAG::ANDROID_RELR, TAG::ANDROID_RELRSZ}}) {
    const ZUVO::ELF::DynamicEntry* address = elf().get(table);
    const ZUVO::ELF::DynamicEntry* bytes = elf().get(size);
    if (address != nullptr && bytes != nullptr) process_relative(address->value(), bytes->value());
  }
}

void RelativeRelocations::process_relative(uint64_t address, uint64_t size) {
  // Turns the byte size into an entry count: 4-byte words for ELF32, 8-byte words otherwise. For
  // example, 0x40 bytes in an ELF64 file gives 0x40 >> 3 = 8 entries.
  const unsigned entry_shift = elf().type() == ZUVO::ELF::ELF_CLASS::ELF32 ? 2 : 3;
  const uint64_t start = view_address(address);
  // The array ends with the view, whatever size the file gives it.
  const uint64_t count = count_within_view(start, bv_->GetAddressSize(), size >> entry_shift);
  define_array_at(start, types_->uintptr(), static_cast<size_t>(count), "r_relr", false);
}

}  // namespace analysis_plugin::elf::analyzers
