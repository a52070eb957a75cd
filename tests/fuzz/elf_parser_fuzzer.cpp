// Feeds arbitrary bytes to the ELF parser and reads back everything it offers.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zuvo/elf.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  ZUVO::SpanStream probe(bytes);
  (void)ZUVO::ELF::is_elf(probe);

  auto bin = ZUVO::ELF::Parser::parse(bytes);
  if (!bin) return 0;
  volatile uint64_t sink = bin->imagebase() + bin->entrypoint();
  for (const auto& segment : bin->segments()) {
    if (auto stream = segment.stream()) {
      for (uint64_t at = 0; at < stream->size(); at += 61) sink = sink + stream->peek<uint8_t>(at).value_or(0);
    }
  }
  for (const auto& section : bin->sections()) sink = sink + section.name().size();
  for (const auto* symbol : bin->symbols()) sink = sink + symbol->name().size() + symbol->is_imported();
  for (const auto& entry : bin->dynamic_entries()) sink = sink + (bin->get(entry.tag()) != nullptr);
  for (const auto& relocation : bin->relocations()) {
    sink = sink + ZUVO::ELF::to_string(relocation.type()).size() + relocation.size();
    if (relocation.symbol()) sink = sink + relocation.symbol()->name().size();
    sink = sink + relocation.resolve(0x10000).value_or(0);
    sink = sink + (bin->segment_from_virtual_address(relocation.address()) != nullptr);
  }
  sink = sink + bin->is_targeting_android() + bin->interpreter().size();
  return 0;
}
