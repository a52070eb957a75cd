#pragma once
// One decoder per instruction set and thread, opened on first use and kept for the thread's life.
#include "binaryninjacore/base.h"
#include "disasm/decoder.h"

namespace bncore {

// The decoder for the architecture's instruction set, or null for an architecture the core
// cannot decode.
const Decoder* decoder_for(BNArchitecture* arch);

}  // namespace bncore
