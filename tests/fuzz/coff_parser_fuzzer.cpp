// libFuzzer target: the COFF object probe and parser on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zuvo/coff.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  ZUVO::SpanStream stream(bytes);
  (void)ZUVO::COFF::is_coff(stream);
  auto bin = ZUVO::COFF::Parser::parse(bytes);
  if (!bin) return 0;
  volatile uint64_t sink = 0;
  for (const auto& sym : bin->symbols()) {
    sink = sink + sym.name.size() + sym.auxiliary_symbols.size();
    if (const auto* s = bin->section_of(sym.section_number)) sink = sink + s->relocations.size();
  }
  for (const auto& s : bin->sections()) {
    for (const auto& r : s.relocations) sink = sink + (bin->symbol_at(r.symbol_index) != nullptr);
  }
  return 0;
}
