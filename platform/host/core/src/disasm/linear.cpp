#include "disasm/linear.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

#include <fmt/format.h>

#include "binaryninjacore.h"
#include "disasm/decoder_cache.h"
#include "disasm/linear_data.h"
#include "disasm/linear_text.h"
#include "disasm/linear_typed.h"
#include "functions/analysis.h"
#include "functions/function_names.h"
#include "functions/function_types.h"
#include "functions/view_functions.h"
#include "view/view.h"

namespace bncore {

namespace {

struct CodeInsn {
  uint32_t length;
  BNFunction* function;
  BlockRange block;
};

// Every instruction of every function's blocks; the first function to claim an address keeps it.
std::map<uint64_t, CodeInsn> code_map(BNBinaryView* view) {
  std::map<uint64_t, CodeInsn> code;
  std::array<uint8_t, 16> bytes{};
  for (const auto& [start, f] : view->functions->functions) {
    const Decoder* decoder = decoder_for(f->arch);
    if (!decoder) continue;
    const size_t max_len = max_instruction_length(decoder->isa());
    for (const auto& block : f->blocks) {
      uint64_t a = block.start;
      while (a < block.end) {
        const size_t n = view->memory.read(a, bytes.data(), max_len);
        auto insn = decoder->decode(a, bytes.data(), n);
        if (!insn) break;
        code.emplace(a, CodeInsn{insn->length, f.get(), block});
        a += insn->length;
      }
    }
  }
  return code;
}

template <typename Map>
uint64_t next_key_after(const Map& map, uint64_t address, uint64_t limit) {
  auto it = map.upper_bound(address);
  return it == map.end() ? limit : std::min<uint64_t>(limit, it->first);
}

std::vector<Line> header_lines(BNBinaryView* view, const DisassemblyOptions& options, BNFunction& f) {
  std::vector<Line> lines(2);
  lines[0].type = BlankLineType;
  lines[0].address = f.start;
  Line& line = lines[1];
  line.type = FunctionHeaderLineType;
  line.address = f.start;
  start_line(view, options, line);
  const FunctionSignature sig = function_signature(f);
  line.tokens.push_back({TypeNameToken, one_line(sig.return_type), 0, f.start});
  line.tokens.push_back({TextToken, " ", 0, f.start});
  line.tokens.push_back({CodeSymbolToken, one_line(function_name(f)), f.start, f.start});
  line.tokens.push_back({TextToken, "(", 0, f.start});
  for (size_t i = 0; i < sig.parameters.size(); ++i) {
    if (i) line.tokens.push_back({OperandSeparatorToken, ", ", 0, f.start});
    line.tokens.push_back({TypeNameToken, one_line(sig.parameters[i].first), 0, f.start});
    if (!sig.parameters[i].second.empty()) {
      line.tokens.push_back({TextToken, " ", 0, f.start});
      line.tokens.push_back({TextToken, one_line(sig.parameters[i].second), 0, f.start});
    }
  }
  if (sig.variable_arguments) {
    if (!sig.parameters.empty()) line.tokens.push_back({OperandSeparatorToken, ", ", 0, f.start});
    line.tokens.push_back({TextToken, "...", 0, f.start});
  }
  line.tokens.push_back({TextToken, ")", 0, f.start});
  if (options.show_comments && !f.comment.empty())
    line.tokens.push_back({CommentToken, "  ; " + one_line(f.comment), 0, f.start});
  return lines;
}

std::vector<Line> instruction_lines(BNBinaryView* view, const DisassemblyOptions& options, const LinearItem& item) {
  Line line;
  line.type = CodeDisassemblyLineType;
  line.address = item.address;
  start_line(view, options, line);
  BNFunction& f = *item.function;
  const Decoder* decoder = decoder_for(f.arch);
  std::array<uint8_t, 16> bytes{};
  const size_t max_len = decoder ? max_instruction_length(decoder->isa()) : 0;
  const size_t n = view->memory.read(item.address, bytes.data(), max_len);
  auto insn = decoder ? decoder->decode(item.address, bytes.data(), n) : std::nullopt;
  if (options.show_opcode) {
    std::string hex;
    for (size_t i = 0; i < std::min<size_t>(n, item.length); ++i) hex += fmt::format("{}{:02x}", i ? " " : "", bytes[i]);
    hex.resize(std::max(hex.size(), max_len * 3), ' ');
    line.tokens.push_back({OpcodeToken, hex, 0, item.address});
    line.tokens.push_back({TextToken, " ", 0, item.address});
  }
  if (!insn) {
    line.tokens.push_back({TextToken, "??", 0, item.address});
    return {line};
  }
  line.tokens.push_back({InstructionToken, insn->mnemonic, 0, item.address});
  if (!insn->operands.empty()) {
    line.tokens.push_back({TextToken, std::string(std::max<size_t>(1, 8 - std::min<size_t>(8, insn->mnemonic.size())), ' '), 0, item.address});
    auto is_register = [&](std::string_view word) {
      return BNGetArchitectureRegisterByName(f.arch, std::string(word).c_str()) != BN_INVALID_REGISTER;
    };
    auto is_address = [&](uint64_t value) { return view->memory.is_valid(value); };
    for (auto& t : operand_tokens(insn->operands, item.address, is_register, is_address))
      line.tokens.push_back(std::move(t));
  }
  if (options.show_comments) {
    auto it = f.address_comments.find(item.address);
    if (it != f.address_comments.end())
      line.tokens.push_back({CommentToken, "  ; " + one_line(it->second), 0, item.address});
  }
  return {line};
}

std::vector<Line> hex_lines(BNBinaryView* view, const DisassemblyOptions& options, const LinearItem& item) {
  std::vector<Line> lines;
  if (item.zero_fill) {
    Line line;
    line.type = HexDumpLineType;
    line.address = item.address;
    start_line(view, options, line);
    line.tokens.push_back({TextToken, fmt::format("{:#x} zero bytes", item.length), item.length, item.address});
    lines.push_back(std::move(line));
    return lines;
  }
  uint64_t a = item.address;
  const uint64_t end = item.address + item.length;
  while (a < end) {
    const uint64_t line_end = std::min(end, (a / hex_dump_line_bytes + 1) * hex_dump_line_bytes);
    std::array<uint8_t, hex_dump_line_bytes> bytes{};
    const size_t want = static_cast<size_t>(line_end - a);
    const size_t n = view->memory.read(a, bytes.data(), want);
    Line line;
    line.type = HexDumpLineType;
    line.address = a;
    start_line(view, options, line);
    std::string text;
    for (size_t i = 0; i < want; ++i) {
      if (i) line.tokens.push_back({TextToken, " ", 0, a + i});
      if (i < n)
        line.tokens.push_back({HexDumpByteValueToken, fmt::format("{:02x}", bytes[i]), bytes[i], a + i});
      else
        line.tokens.push_back({HexDumpByteValueToken, "??", 0, a + i});
      text += i < n && bytes[i] >= 0x20 && bytes[i] < 0x7f ? static_cast<char>(bytes[i]) : '.';
    }
    if (options.show_hex_text) {
      const size_t pad = (hex_dump_line_bytes - want) * 3 + 2;
      line.tokens.push_back({TextToken, std::string(pad, ' '), 0, a});
      line.tokens.push_back({HexDumpTextToken, text, 0, a});
    }
    lines.push_back(std::move(line));
    a = line_end;
  }
  return lines;
}

}  // namespace

std::vector<LinearItem> linear_items(BNBinaryView* view) {
  std::vector<LinearItem> items;
  if (!view) return items;
  ViewLock lock(view->lock);
  update_analysis(view);
  const auto code = code_map(view);
  const auto vars = data_variable_lines(view);
  const auto& functions = view->functions->functions;
  auto next_header = functions.begin();

  auto emit_headers_through = [&](uint64_t address) {
    for (; next_header != functions.end() && next_header->first <= address; ++next_header) {
      LinearItem h;
      h.kind = LinearItem::Kind::FunctionHeader;
      h.address = next_header->first;
      h.function = next_header->second;
      items.push_back(std::move(h));
    }
  };

  uint64_t covered = 0;  // segments may overlap: each address is shown once
  bool any = false;
  for (const Segment& s : view->memory.segments()) {
    const uint64_t seg_end = s.start + s.length;
    if (seg_end <= s.start) continue;
    uint64_t a = any ? std::max(s.start, covered) : s.start;
    while (a < seg_end) {
      emit_headers_through(a);
      LinearItem item;
      item.address = a;
      if (auto c = code.find(a); c != code.end()) {
        item.kind = LinearItem::Kind::Instruction;
        item.length = c->second.length;
        item.function = Rc<BNFunction>::retain(c->second.function);
        item.block = c->second.block;
      } else if (auto v = vars.find(a); v != vars.end()) {
        // A variable reaches as far as its type does. Variables that start inside it join its
        // item, so that each is shown whole and none of their bytes shows as raw bytes.
        item.kind = LinearItem::Kind::DataVariable;
        uint64_t end = a + 1;
        for (; v != vars.end() && v->first < end; ++v) {
          end = std::max(end, v->first + std::min(std::max<uint64_t>(1, v->second.width), seg_end - v->first));
          item.variables.push_back(v->second);
        }
        item.length = end - a;
      } else {
        // Bytes past the file's data read as zero: a run of them, unwritten, is one line
        // however long it is (a large uninitialised section stays cheap).
        const uint64_t backed_end = s.start + std::min(s.data_length, s.length);
        const WrittenBytes& written_bytes = view->memory.written();
        uint64_t end = a >= backed_end ? seg_end : std::min(seg_end, a + hex_dump_item_bytes);
        end = next_key_after(code, a, end);
        end = next_key_after(vars, a, end);
        end = next_key_after(functions, a, end);
        item.kind = LinearItem::Kind::HexDump;
        if (a >= backed_end) {
          const auto written = written_bytes.next_at_or_after(a);
          if (!written || *written >= end) {
            item.zero_fill = true;
          } else if (*written > a) {
            item.zero_fill = true;
            end = *written;
          } else {
            end = std::min(end, a + hex_dump_item_bytes);  // written bytes: an ordinary hex dump
          }
        }
        item.length = end - a;
      }
      item.length = std::min(item.length, seg_end - a);
      a += item.length;
      items.push_back(std::move(item));
    }
    covered = std::max(covered, seg_end);
    any = true;
  }
  emit_headers_through(UINT64_MAX);
  return items;
}

std::vector<Line> render_item(BNBinaryView* view, const DisassemblyOptions& options, const LinearItem& item) {
  if (!view) return {};
  ViewLock lock(view->lock);
  switch (item.kind) {
    case LinearItem::Kind::FunctionHeader:
      return header_lines(view, options, *item.function);
    case LinearItem::Kind::Instruction:
      return instruction_lines(view, options, item);
    case LinearItem::Kind::DataVariable:
      return typed_data_lines(view, options, item.variables, item.address + item.length);
    case LinearItem::Kind::HexDump:
      return hex_lines(view, options, item);
  }
  return {};
}

}  // namespace bncore
