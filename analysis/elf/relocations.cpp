#include "analysis/elf/relocations.h"

#include "analysis/log.h"

namespace analysis_plugin::elf::analyzers {

Relocations::~Relocations() = default;

void Relocations::run() {
  for (const ZUVO::ELF::Relocation& relocation : elf().relocations()) {
    if (!bv_->GetRelocationsAt(view_address(relocation.address())).empty()) continue;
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
  // Recorded once the walk is done, so that the walk itself sees only what the view carried
  // before it: two entries for one slot are both applied, as a loader would.
  record_applied_relocations();
}

}  // namespace analysis_plugin::elf::analyzers
