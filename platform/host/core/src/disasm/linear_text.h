#pragma once
// What every kind of linear-view line shares: the address column and the text of raw bytes.
#include <cstdint>
#include <string>

#include "disasm/tokens.h"

struct BNBinaryView;

namespace bncore {

struct DisassemblyOptions;

// Starts `line` (whose address is set) with its address column when the options show addresses.
void start_line(const BNBinaryView* view, const DisassemblyOptions& options, Line& line);

// "{ 01 02 03 }": the `length` bytes at `address`, at most the first 32 of them and only those the
// view has, ending " ... }" instead when some were left out.
std::string bytes_text(const BNBinaryView* view, uint64_t address, uint64_t length);

}  // namespace bncore
