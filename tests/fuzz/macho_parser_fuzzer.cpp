// libFuzzer target: the Mach-O probe and parser (thin and fat) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "zuvo/dsc.hpp"
#include "zuvo/macho.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  ZUVO::SpanStream stream(bytes);
  (void)ZUVO::MachO::is_macho(stream);
  (void)ZUVO::dsc::is_shared_cache(stream);
  auto fat = ZUVO::MachO::Parser::parse(bytes);
  if (!fat) return 0;
  volatile uint64_t sink = 0;
  for (size_t i = 0; i < fat->size(); ++i) {
    if (const auto* b = fat->at(i)) {
      sink = sink + b->entrypoint() + b->imagebase() + b->symbols().size() + b->sections().size();
    }
  }
  auto taken = fat->take(ZUVO::MachO::Header::CPU_TYPE::ARM64);
  return taken ? 0 : 0;
}
