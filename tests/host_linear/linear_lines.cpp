/*
 * Walks a view's linear disassembly once, from the cursor's first object to its last, and flattens
 * each line into a LinearLine. The remaining functions filter those lines by address or turn each
 * data variable's type into a half-open byte range that hex-dump lines are tested against.
 */
#include "linear_lines.h"

#include <fmt/format.h>

namespace linear_test {

using namespace BinaryNinja;

std::vector<LinearLine> linear_lines(BinaryView& view) {
  std::vector<LinearLine> out;
  Ref<LinearViewObject> object =
      LinearViewObject::CreateDisassembly(&view, DisassemblySettings::GetDefaultLinearSettings());
  Ref<LinearViewCursor> cursor = new LinearViewCursor(object);
  // The loop stops when the cursor leaves either edge, so a view with no objects yields an empty
  // list.
  for (cursor->SeekToBegin(); !cursor->IsBeforeBegin() && !cursor->IsAfterEnd(); cursor->Next()) {
    for (const LinearDisassemblyLine& line : cursor->GetLines()) {
      LinearLine l{line.type, line.contents.addr, "", {}};
      for (const InstructionTextToken& t : line.contents.tokens) {
        l.text += t.text;
        // Only hex-dump byte tokens become shown bytes, each paired with the token's own address
        // rather than the line's.
        if (t.type == HexDumpByteValueToken) l.shown_bytes.emplace_back(t.address, t.text);
      }
      out.push_back(std::move(l));
    }
  }
  return out;
}

analysis_test::MemoryView::Options on(const std::string& platform) { return {platform, std::nullopt, std::nullopt}; }

std::string dump_text(const std::vector<LinearLine>& lines) {
  std::string text;
  for (const LinearLine& l : lines) text += l.text + "\n";
  return text;
}

std::vector<std::string> texts_between(const std::vector<LinearLine>& lines, uint64_t first, uint64_t end) {
  std::vector<std::string> out;
  for (const LinearLine& l : lines)
    if (l.address >= first && l.address < end) out.push_back(l.text);
  return out;
}

// The width is two digits a byte: address 0x100 with size 8 gives 0000000000000100 and two blanks.
std::string at(uint64_t address, size_t address_size) { return fmt::format("{:0{}x}  ", address, address_size * 2); }

namespace {
constexpr int max_reference_steps = 64;
}  // namespace

uint64_t covered_width(BinaryView& view, Ref<Type> type) {
  // Capping the lookups at 64 keeps types that name each other, such as Ping naming Pong naming
  // Ping, from looping forever.
  for (int step = 0; type && type->GetClass() == NamedTypeReferenceClass && step < max_reference_steps; ++step)
    type = view.GetTypeByRef(type->GetNamedTypeReference());
  if (!type || type->GetClass() == NamedTypeReferenceClass) return 0;
  if (type->GetClass() == ArrayTypeClass)
    return type->GetElementCount() * covered_width(view, type->GetChildType().GetValue());
  return type->GetWidth();
}

std::vector<Range> variable_ranges(BinaryView& view) {
  std::vector<Range> out;
  for (const auto& [address, variable] : view.GetDataVariables())
    out.push_back({address, address + std::max<uint64_t>(1, covered_width(view, variable.type.GetValue()))});
  return out;
}

std::vector<std::string> hex_lines_inside(const std::vector<LinearLine>& lines, const std::vector<Range>& ranges) {
  std::vector<std::string> out;
  for (const LinearLine& l : lines) {
    if (l.type != HexDumpLineType) continue;
    for (const Range& r : ranges)
      if (r.contains(l.address)) out.push_back(l.text);
  }
  return out;
}

}  // namespace linear_test
