#include "analysis/elf/relocations.h"

#include <vector>

#include "analysis/log.h"

namespace analysis_plugin::elf::analyzers {

Relocations::~Relocations() = default;

void Relocations::run() {
  const std::vector<ZUVO::ELF::Relocation>& relocations = elf().relocations();
  // The slots the view carried a relocation for before the walk: what the walk records itself
  // does not count, so that two entries for one slot are both applied, as a loader would.
  std::vector<bool> carried(relocations.size());
  for (size_t i = 0; i < relocations.size(); ++i)
    carried[i] = !bv_->GetRelocationsAt(view_address(relocations[i].address())).empty();

  for (size_t i = 0; i < relocations.size(); ++i) {
    if (carried[i]) continue;
    const ZUVO::ELF::Relocation& relocation = relocations[i];
    const uint64_t size = relocation.size();
    if (size == ZUVO::ELF::Relocation::UNKNOWN_SIZE) {
      log().warn("Can't apply relocation '{}': Unknown size", ZUVO::ELF::to_string(relocation.type()));
      continue;
    }
    if (size > 64) {
      log().warn("Can't apply relocation '{}': wrong size", ZUVO::ELF::to_string(relocation.type()));
      continue;
    }
    if (!apply_relocation(relocation)) {
      log().warn("ZUVO couldn't apply relocation: 0x{:010x} - {}", relocation.address(),
               ZUVO::ELF::to_string(relocation.type()));
    }
  }
}

}  // namespace analysis_plugin::elf::analyzers
