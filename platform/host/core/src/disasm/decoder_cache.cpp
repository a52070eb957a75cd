#include "disasm/decoder_cache.h"

#include <map>
#include <memory>
#include <string>

#include "binaryninjacore.h"

namespace bncore {

const Decoder* decoder_for(BNArchitecture* arch) {
  if (!arch) return nullptr;
  char* name = BNGetArchitectureName(arch);
  const std::string text = name ? name : "";
  BNFreeString(name);
  auto isa = isa_from_arch_name(text);
  if (!isa) return nullptr;
  thread_local std::map<Isa, std::unique_ptr<Decoder>> decoders;
  auto& slot = decoders[*isa];
  if (!slot) slot = Decoder::create(*isa);
  return slot.get();
}

}  // namespace bncore
