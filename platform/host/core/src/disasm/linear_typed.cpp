#include "disasm/linear_typed.h"

#include <algorithm>
#include <array>
#include <optional>
#include <queue>

#include <fmt/format.h>

#include "disasm/linear_text.h"
#include "types/type_resolver.h"
#include "view/view.h"

namespace bncore {

namespace {

// A variable's type may come from a database: these bounds keep a huge array or a type nested in
// itself cheap to show. What they cut is folded into a line that says so.
constexpr unsigned max_depth = 16;                      // deeper structures and arrays show as bytes
constexpr size_t max_lines = 4096;                      // lines of one variable
constexpr size_t max_item_lines = 1u << 16;             // lines of variables inside one another
constexpr uint64_t max_element_lines = 256;             // lines of one array
constexpr uint64_t max_compared_elements = 1u << 20;    // neighbours compared for runs, per variable
constexpr uint64_t bytes_per_row = 16;                  // elements of a byte array per line
constexpr uint64_t max_string_bytes = 1024;             // characters of one string line
constexpr size_t indent_width = 4;

using Label = std::vector<Token>;

bool is_scalar(const BNType* type) {
  if (!type || type->width < 1 || type->width > 8) return false;
  switch (type->cls) {
    case IntegerTypeClass:
    case PointerTypeClass:
    case EnumerationTypeClass:
    case BoolTypeClass: return true;
    default: return false;
  }
}

bool is_byte(const BNType* type) { return type && type->cls == IntegerTypeClass && type->width == 1; }

std::string text_of(const BNType* type) {
  return one_line(type ? type_string(type, NoTokenEscapingType) : std::string("void"));
}

// A member's type as its line names it: a structure or enumeration without a name of its own by
// its keyword alone, so that the line stays short: its members follow on lines of their own, and an
// enumeration's value is named by its enumerator.
std::string member_type_text(const BNType* type) {
  if (type && type->registered_name.empty()) {
    if (type->cls == EnumerationTypeClass) return "enum";
    if (type->cls == StructureTypeClass && type->structure) {
      switch (type->structure->layout.variant) {
        case UnionStructureType: return "union";
        case ClassStructureType: return "class";
        default: return "struct";
      }
    }
  }
  return text_of(type);
}

// The enumerator whose value is `v`, if `type` is an enumeration that has one.
const EnumMember* enumerator(const BNType* type, uint64_t v) {
  if (!type || type->cls != EnumerationTypeClass || !type->enumeration) return nullptr;
  for (const EnumMember& m : type->enumeration->members)
    if (m.value == v) return &m;
  return nullptr;
}

std::string quoted(const std::vector<uint8_t>& bytes) {
  std::string out = "\"";
  for (uint8_t c : bytes) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\0': out += "\\0"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c >= 0x20 && c < 0x7f)
          out += static_cast<char>(c);
        else
          out += fmt::format("\\x{:02x}", c);
    }
  }
  return out + "\"";
}

class TypedLines {
public:
  // `end`: the first byte after the variable that the item shows.
  TypedLines(BNBinaryView* view, const DisassemblyOptions& options, uint64_t end)
      : view_(view), options_(options), resolver_(view->types.get()), end_(end) {}

  std::vector<Line> render(uint64_t address, const DataVariableLine& variable) {
    Label label{{TypeNameToken, text_of(variable.type.get()), 0, address},
                {TextToken, " ", 0, address},
                {DataSymbolToken, one_line(variable.name), address, address}};
    value(variable.type.get(), address, std::max<uint64_t>(1, variable.width), std::move(label), 0);
    return std::move(lines_);
  }

private:
  // One value of `type` covering `width` bytes at `address` (before the end of the item).
  void value(const BNType* type, uint64_t address, uint64_t width, Label label, unsigned depth) {
    const BNType* t = resolver_.resolve(type);
    if (is_scalar(t)) {
      if (auto v = read_scalar(address, t->width)) return scalar_line(t, address, *v, std::move(label), depth);
    } else if (t && depth < max_depth) {
      if (t->cls == StructureTypeClass && t->structure)
        return structure(t->structure->layout, address, width, std::move(label), depth);
      if (t->cls == ArrayTypeClass && t->child.type) {
        const uint64_t stride = resolver_.width(t->child.type.get());
        if (stride)
          return array(t->child.type.get(), stride, t->element_count, address, width, std::move(label), depth);
      }
    }
    bytes_line(address, width, std::move(label), depth);
  }

  void structure(const StructLayout& layout, uint64_t address, uint64_t width, Label label, unsigned depth) {
    const uint64_t stop = shown_end(address, width);
    open_line(address, std::move(label), depth);
    uint64_t covered = address;  // the first byte no line of this structure has shown yet
    for (const StructMember& m : layout.members) {
      // Members are in address order: once one starts past the shown bytes, so do the rest.
      if (m.offset >= stop - address) break;
      const uint64_t at = address + m.offset;
      if (out_of_lines(at, depth)) break;
      if (at > covered) bytes_line(covered, at - covered, {}, depth + 1);
      uint64_t member_width = 0;
      if (m.bit_width) {
        member_width = (uint64_t{m.bit_position} + m.bit_width + 7) / 8;
        bit_field(m, at, member_label(m, at), depth + 1);
      } else {
        member_width = resolver_.width(m.type.type.get());
        value(m.type.type.get(), at, member_width, member_label(m, at), depth + 1);
      }
      covered = std::max(covered, at + std::min(member_width, stop - at));
    }
    if (!truncated_ && covered < stop) bytes_line(covered, stop - covered, {}, depth + 1);
    close_line(address, stop, depth);
  }

  void array(const BNType* element, uint64_t stride, uint64_t count, uint64_t address, uint64_t width, Label label,
             unsigned depth) {
    const uint64_t stop = shown_end(address, width);
    const uint64_t room = stop - address;
    // Elements that start within the shown bytes.
    const uint64_t shown = std::min(count, room / stride + (room % stride ? 1 : 0));
    const BNType* e = resolver_.resolve(element);
    if (is_byte(e) && text_of(e) == "char") return string_line(address, shown, count, std::move(label), depth);
    if (is_byte(e) && count <= bytes_per_row && shown == count) {
      add_label(open(address, depth), std::move(label), " = ").tokens.push_back(
          {TextToken, bytes_text(view_, address, count), 0, address});
      return;
    }
    open_line(address, std::move(label), depth);
    uint64_t i = 0;
    for (uint64_t lines = 0; i < shown; ++lines) {
      const uint64_t at = address + i * stride;
      if (lines == max_element_lines || out_of_lines(at, depth)) break;
      if (is_byte(e)) {
        const uint64_t n = std::min(bytes_per_row, shown - i);
        open(at, depth + 1).tokens.push_back({TextToken, hex_row(at, n), 0, at});
        i += n;
      } else if (is_scalar(e)) {
        const auto v = read_scalar(at, stride);
        uint64_t j = i + 1;
        while (j < shown && compared_ < max_compared_elements && read_scalar(address + j * stride, stride) == v) {
          ++j;
          ++compared_;
        }
        const std::string index = j - i > 1 ? fmt::format("[{}..{}]", i, j - 1) : fmt::format("[{}]", i);
        Label l{{TextToken, index, i, at}};
        if (v)
          scalar_line(e, at, *v, std::move(l), depth + 1);
        else
          bytes_line(at, stride, std::move(l), depth + 1);
        i = j;
      } else {
        value(element, at, stride, {{TextToken, fmt::format("[{}]", i), i, at}}, depth + 1);
        ++i;
      }
    }
    if (i < count && !truncated_) {
      const uint64_t at = i < shown ? address + i * stride : stop - 1;
      open(at, depth + 1).tokens.push_back({TextToken, fmt::format("... {} more elements", count - i), count - i, at});
    }
    close_line(address, stop, depth);
  }

  // Characters as one quoted string; a last element that ends the string is left out.
  void string_line(uint64_t address, uint64_t shown, uint64_t count, Label label, unsigned depth) {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min(shown, max_string_bytes)));
    bytes.resize(view_->memory.read(address, bytes.data(), bytes.size()));
    const bool whole = bytes.size() == count;
    if (whole && !bytes.empty() && bytes.back() == 0) bytes.pop_back();
    Line& line = add_label(open(address, depth), std::move(label), " = ");
    line.tokens.push_back({TextToken, quoted(bytes), 0, address});
    if (!whole) line.tokens.push_back({TextToken, " ...", 0, address});
  }

  // Bit fields count their bits from the lowest bit of the member's first byte upward.
  void bit_field(const StructMember& m, uint64_t at, Label label, unsigned depth) {
    const size_t n = (size_t{m.bit_position} + m.bit_width + 7) / 8;
    std::array<uint8_t, 33> bytes{};
    if (m.bit_width > 64 || view_->memory.read(at, bytes.data(), n) < n)
      return bytes_line(at, n, std::move(label), depth);
    uint64_t v = 0;
    for (unsigned i = 0; i < m.bit_width; ++i) {
      const unsigned bit = m.bit_position + i;
      if ((bytes[bit / 8] >> (bit % 8)) & 1) v |= uint64_t{1} << i;
    }
    scalar_line(resolver_.resolve(m.type.type.get()), at, v, std::move(label), depth);
  }

  Label member_label(const StructMember& m, uint64_t at) const {
    Label label{{TypeNameToken, member_type_text(m.type.type.get()), 0, at}};
    if (!m.name.empty()) {
      label.push_back({TextToken, " ", 0, at});
      label.push_back({TextToken, one_line(m.name), 0, at});
    }
    if (m.bit_width) label.push_back({TextToken, fmt::format(" : {}", m.bit_width), m.bit_width, at});
    return label;
  }

  std::optional<uint64_t> read_scalar(uint64_t address, uint64_t width) const {
    std::array<uint8_t, 8> bytes{};
    if (view_->memory.read(address, bytes.data(), width) < width) return std::nullopt;
    uint64_t v = 0;
    for (size_t i = 0; i < width; ++i) v = (v << 8) | bytes[view_->big_endian ? i : width - 1 - i];
    return v;
  }

  std::string hex_row(uint64_t address, uint64_t n) const {
    std::array<uint8_t, bytes_per_row> bytes{};
    const size_t got = view_->memory.read(address, bytes.data(), n);
    std::string text;
    for (size_t i = 0; i < n; ++i) text += (i ? " " : "") + (i < got ? fmt::format("{:02x}", bytes[i]) : "??");
    return text;
  }

  // The value in hexadecimal; an enumeration's value also by the name of its enumerator.
  void scalar_line(const BNType* type, uint64_t address, uint64_t v, Label label, unsigned depth) {
    Line& line = add_label(open(address, depth), std::move(label), " = ");
    line.tokens.push_back({IntegerToken, fmt::format("{:#x}", v), v, address});
    if (const EnumMember* e = enumerator(type, v))
      line.tokens.push_back({TextToken, " (" + one_line(e->name) + ")", 0, address});
  }

  // Bytes of no showable type (or not covered by any member): "{ 01 02 }" after the label.
  void bytes_line(uint64_t address, uint64_t width, Label label, unsigned depth) {
    Line& line = label.empty() ? open(address, depth) : add_label(open(address, depth), std::move(label), " = ");
    line.tokens.push_back({TextToken, bytes_text(view_, address, shown_end(address, width) - address), 0, address});
  }

  void open_line(uint64_t address, Label label, unsigned depth) {
    add_label(open(address, depth), std::move(label), " = ").tokens.push_back({TextToken, "{", 0, address});
  }

  // The closing line sits at the last shown byte, so the lines' addresses show how far it reaches.
  void close_line(uint64_t address, uint64_t stop, unsigned depth) {
    const uint64_t at = stop > address ? stop - 1 : address;
    open(at, depth).tokens.push_back({TextToken, "}", 0, at});
  }

  // True once the variable has used up its lines; the first time, a line says the rest is left out.
  bool out_of_lines(uint64_t address, unsigned depth) {
    if (lines_.size() < max_lines) return false;
    if (!truncated_) open(address, depth + 1).tokens.push_back({TextToken, "...", 0, address});
    truncated_ = true;
    return true;
  }

  uint64_t shown_end(uint64_t address, uint64_t width) const {
    return address >= end_ ? address : address + std::min(width, end_ - address);
  }

  Line& open(uint64_t address, unsigned depth) {
    Line& line = lines_.emplace_back();
    line.type = DataVariableLineType;
    line.address = address;
    start_line(view_, options_, line);
    if (depth) line.tokens.push_back({TextToken, std::string(depth * indent_width, ' '), 0, address});
    return line;
  }

  static Line& add_label(Line& line, Label label, const char* separator) {
    for (Token& t : label) line.tokens.push_back(std::move(t));
    line.tokens.push_back({TextToken, separator, 0, line.address});
    return line;
  }

  BNBinaryView* view_;
  const DisassemblyOptions& options_;
  TypeResolver resolver_;
  uint64_t end_;  // the first byte after the variable that the item shows
  std::vector<Line> lines_;
  uint64_t compared_ = 0;
  bool truncated_ = false;
};

}  // namespace

std::vector<Line> typed_data_lines(BNBinaryView* view, const DisassemblyOptions& options,
                                   const std::vector<DataVariableLine>& variables, uint64_t end) {
  // Each variable's lines, in its own order (a union's members go back to its start), merged so
  // that a variable inside another shows among the outer one's lines at its own address.
  std::vector<std::vector<Line>> each;
  size_t total = 0;
  for (const DataVariableLine& v : variables) {
    if (total >= max_item_lines || v.address >= end) break;
    const uint64_t v_end = v.address + std::min(std::max<uint64_t>(1, v.width), end - v.address);
    each.push_back(TypedLines(view, options, v_end).render(v.address, v));
    total += each.back().size();
  }
  std::vector<Line> out;
  out.reserve(total + 1);
  using Head = std::pair<uint64_t, size_t>;  // address of the next line, variable
  std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
  std::vector<size_t> next(each.size(), 0);
  for (size_t i = 0; i < each.size(); ++i)
    if (!each[i].empty()) heads.emplace(each[i][0].address, i);
  while (!heads.empty()) {
    const size_t i = heads.top().second;
    heads.pop();
    out.push_back(std::move(each[i][next[i]++]));
    if (next[i] < each[i].size()) heads.emplace(each[i][next[i]].address, i);
  }
  if (each.size() < variables.size()) {
    const uint64_t at = std::min(variables[each.size()].address, end - 1);
    Line& line = out.emplace_back();
    line.type = DataVariableLineType;
    line.address = at;
    start_line(view, options, line);
    line.tokens.push_back({TextToken, fmt::format("... {} more variables", variables.size() - each.size()), 0, at});
  }
  return out;
}

}  // namespace bncore
