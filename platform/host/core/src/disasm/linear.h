#pragma once
// The linear view of a view: its addresses in order, cut into items that each render as a group
// of lines. Items are taken from the view once (a snapshot); their lines are rendered on demand,
// from the view's current bytes.
#include <cstdint>
#include <vector>

#include "base/object.h"
#include "binaryninjacore/disassembly.h"
#include "disasm/linear_data.h"
#include "disasm/tokens.h"
#include "functions/function.h"

namespace bncore {

struct DisassemblyOptions {
  bool show_address = true;
  bool show_opcode = true;
  bool show_comments = true;
  bool show_hex_text = true;
};

struct LinearItem {
  enum class Kind { FunctionHeader, Instruction, DataVariable, HexDump };
  Kind kind = Kind::HexDump;
  uint64_t address = 0;
  uint64_t length = 0;          // bytes covered (0 for a header)
  Rc<BNFunction> function;      // headers and instructions
  BlockRange block;             // instructions
  std::vector<DataVariableLine> variables;  // a data variable and those that start inside it
  bool zero_fill = false;       // hex dump of bytes no file backs and nobody wrote: one line
};

// Longest run of undefined bytes one hex-dump item covers.
constexpr uint64_t hex_dump_item_bytes = 4096;
// Bytes per hex-dump line.
constexpr uint64_t hex_dump_line_bytes = 16;

std::vector<LinearItem> linear_items(BNBinaryView* view);
std::vector<Line> render_item(BNBinaryView* view, const DisassemblyOptions& options, const LinearItem& item);

}  // namespace bncore
