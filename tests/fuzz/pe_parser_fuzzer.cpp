// libFuzzer target: the PE probe and parser on arbitrary bytes, touching what callers reach.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zuvo/pe.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  ZUVO::SpanStream stream(bytes);
  (void)ZUVO::PE::is_pe(stream);
  auto bin = ZUVO::PE::Parser::parse(bytes);
  if (!bin) return 0;
  volatile uint64_t sink = 0;
  for (const auto& e : bin->exceptions()) {
    sink = sink + e.rva_start() + bin->offset_to_virtual_address(e.offset()).value_or(0);
    if (const auto* a = e.as<ZUVO::PE::RuntimeFunctionAArch64>()) {
      if (const auto* x = a->unpacked()) sink = sink + x->epilog_scopes.size() + x->unwind_code.size();
    }
  }
  if (const auto* lc = bin->load_configuration()) {
    for (size_t i = 0; i < ZUVO::PE::LoadConfiguration::FIELD_COUNT; ++i) {
      sink = sink + lc->get(ZUVO::PE::LoadConfiguration::FIELD(i)).value_or(0);
    }
    if (const auto* m = lc->chpe_metadata()) sink = sink + m->version();
  }
  for (const auto& imp : bin->imports()) sink = sink + imp.entries.size();
  return 0;
}
