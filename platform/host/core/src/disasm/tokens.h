#pragma once
// Text tokens of disassembly lines, as the core keeps them before handing them out.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "binaryninjacore/disassembly.h"

namespace bncore {

struct Token {
  BNInstructionTextTokenType type = TextToken;
  std::string text;
  uint64_t value = 0;
  uint64_t address = 0;
};

struct Line {
  BNLinearDisassemblyLineType type = BlankLineType;
  uint64_t address = 0;
  std::vector<Token> tokens;
};

// Text made safe for one line: control characters (line breaks included) become spaces.
std::string one_line(std::string_view text);

// Splits Capstone's operand text into tokens whose texts, concatenated, give the text back.
// `is_register` says whether a word names a register; `is_address` whether a number is an address
// of the view (it then becomes a possible-address token).
std::vector<Token> operand_tokens(std::string_view operands, uint64_t address,
                                  const std::function<bool(std::string_view)>& is_register,
                                  const std::function<bool(uint64_t)>& is_address);

}  // namespace bncore
