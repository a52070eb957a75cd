#include "disasm/tokens.h"

#include <cctype>
#include <charconv>

namespace bncore {

namespace {

bool word_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

}  // namespace

std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

std::vector<Token> operand_tokens(std::string_view text, uint64_t address,
                                  const std::function<bool(std::string_view)>& is_register,
                                  const std::function<bool(uint64_t)>& is_address) {
  std::vector<Token> out;
  auto push = [&](BNInstructionTextTokenType type, std::string_view t, uint64_t value = 0) {
    out.push_back({type, one_line(t), value, address});
  };
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // A number: [#][-]0x... or [#][-]digits.
    size_t j = i;
    if (text[j] == '#') ++j;
    const bool negative = j < text.size() && text[j] == '-';
    if (negative) ++j;
    if (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      int base = 10;
      size_t digits = j;
      if (text.substr(j, 2) == "0x" || text.substr(j, 2) == "0X") {
        base = 16;
        digits = j + 2;
      }
      size_t end = digits;
      while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end])) &&
             (base == 16 || std::isdigit(static_cast<unsigned char>(text[end]))))
        ++end;
      uint64_t value = 0;
      std::from_chars(text.data() + digits, text.data() + end, value, base);
      if (negative) value = uint64_t{0} - value;
      const bool addr = !negative && is_address && is_address(value);
      push(addr ? PossibleAddressToken : IntegerToken, text.substr(i, end - i), value);
      i = end;
      continue;
    }
    if (word_start(c)) {
      size_t end = i + 1;
      while (end < text.size() && word_char(text[end])) ++end;
      const std::string_view word = text.substr(i, end - i);
      push(is_register && is_register(word) ? RegisterToken : TextToken, word);
      i = end;
      continue;
    }
    if (c == ',') {
      size_t end = i + 1;
      while (end < text.size() && text[end] == ' ') ++end;
      push(OperandSeparatorToken, text.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '[' || c == '(') {
      push(BeginMemoryOperandToken, text.substr(i, 1));
      ++i;
      continue;
    }
    if (c == ']' || c == ')') {
      push(EndMemoryOperandToken, text.substr(i, 1));
      ++i;
      continue;
    }
    // Anything else (spaces, signs, braces, '!' ...) runs on as plain text.
    size_t end = i + 1;
    while (end < text.size() && !word_char(text[end]) && text[end] != ',' && text[end] != '#' &&
           text[end] != '[' && text[end] != ']' && text[end] != '(' && text[end] != ')' && text[end] != '-')
      ++end;
    push(TextToken, text.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace bncore
