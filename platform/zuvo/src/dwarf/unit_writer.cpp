#include "dwarf/unit_writer.hpp"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dwarf/code_map.hpp"

namespace ZUVO::dwarf::detail {
namespace {

// Code ranges sorted and merged: the ranges a unit covers.
std::vector<AddressRange> merged(std::vector<AddressRange> ranges) {
  std::sort(ranges.begin(), ranges.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.start < b.start; });
  std::vector<AddressRange> out;
  for (const AddressRange& range : ranges) {
    if (range.start >= range.end) continue;
    if (!out.empty() && range.start <= out.back().end)
      out.back().end = std::max(out.back().end, range.end);
    else
      out.push_back(range);
  }
  return out;
}

uint8_t dwarf_encoding(uint64_t code, uint64_t size) {
  switch (code) {
    case 1: return DW_ATE_address;
    case 2: return DW_ATE_signed;
    case 3: return size <= 1 ? DW_ATE_signed_char : DW_ATE_UTF;
    case 4: return DW_ATE_unsigned;
    case 5: return size <= 1 ? DW_ATE_unsigned_char : DW_ATE_UTF;
    case 6: return DW_ATE_boolean;
    case 7: return DW_ATE_float;
    default: return 0;
  }
}

class UnitWriter {
public:
  UnitWriter(const Unit& unit, std::string_view name, SectionBuffers& out)
      : unit_(unit), out_(out), name_(name), offsets_(unit.size(), kNone), address_size_(unit.arch().address_size) {
    fixups_.reserve(unit.size());
  }

  void write() {
    size_t string_bytes = unit_.strings().data().size() + name_.size() + 1;
    for (const std::string& text : unit_.descriptions()) string_bytes += text.size() + 1;
    out_.strings.reserve(out_.strings.size() + string_bytes);
    string_base_ = static_cast<uint32_t>(out_.strings.size());
    out_.strings.append(unit_.strings().data());
    description_offsets_.reserve(unit_.descriptions().size());
    for (const std::string& text : unit_.descriptions()) {
      description_offsets_.push_back(static_cast<uint32_t>(out_.strings.size()));
      out_.strings.append(std::string_view(text).substr(0, text.find('\0')));
      out_.strings.u8(0);
    }
    if (!name_.empty()) {
      name_offset_ = static_cast<uint32_t>(out_.strings.size());
      out_.strings.append(name_.substr(0, name_.find('\0')));
      out_.strings.u8(0);
    }

    // Functions in unit order keep the code no earlier function holds.
    CodeMap code;
    for (uint32_t child = unit_.die(Unit::root()).first_child; child != kNone; child = unit_.die(child).next_sibling) {
      if (unit_.die(child).tag != DW_TAG_subprogram) continue;
      const std::vector<AddressRange> claimed = code.claim(unit_.code_ranges(child));
      function_code_.push_back({child, static_cast<uint32_t>(kept_code_.size()), static_cast<uint32_t>(claimed.size())});
      kept_code_.insert(kept_code_.end(), claimed.begin(), claimed.end());
    }

    ByteBuffer& info = out_.info;
    start_ = info.size();
    info.u32(0);  // unit length, patched at the end
    info.u16(kDwarfVersion);
    info.u8(DW_UT_compile);
    info.u8(address_size_);
    info.u32(0);  // all units share the abbreviation table at offset 0
    walk();
    for (const auto& [at, target] : fixups_) info.patch_u32(start_ + at, offsets_[target]);
    info.patch_u32(start_, static_cast<uint32_t>(info.size() - start_ - 4));
    if (rnglists_start_) {
      out_.rnglists.patch_u32(*rnglists_start_, static_cast<uint32_t>(out_.rnglists.size() - *rnglists_start_ - 4));
    }
  }

private:
  // Whether the entry is written with children of the tree below it, or with C's `...` alone.
  static bool has_tree_children(const Die& die) { return die.first_child != kNone || (die.flags & kVariadic); }

  // Entries in tree order, each followed by its children and their end marker.
  void walk() {
    std::vector<uint32_t> open;
    uint32_t current = Unit::root();
    emit(current);
    open.push_back(current);
    current = unit_.die(current).first_child;
    while (!open.empty()) {
      if (current == kNone) {
        // C's `...` is the last child of a function or function type.
        if (unit_.die(open.back()).flags & kVariadic) childless(DW_TAG_unspecified_parameters);
        out_.info.u8(0);
        current = unit_.die(open.back()).next_sibling;
        open.pop_back();
        continue;
      }
      const Die& die = unit_.die(current);
      if (!kept(current)) {
        current = die.next_sibling;
        continue;
      }
      emit(current);
      if (has_tree_children(die)) {
        open.push_back(current);
        current = die.first_child;
      } else {
        current = die.next_sibling;
      }
    }
  }

  // A lexical block that its parent's ranges no longer hold (changed after it was added, or
  // given up to an earlier function) is left out: readers reject a block outside its parent.
  bool kept(uint32_t index) const {
    const Die& die = unit_.die(index);
    if (die.tag != DW_TAG_lexical_block) return true;
    if (const std::optional<std::span<const AddressRange>> code = function_ranges(die.parent)) {
      return std::any_of(code->begin(), code->end(),
                         [&](const AddressRange& r) { return r.start <= die.a && die.b <= r.end; });
    }
    return unit_.covers(die.parent, die.a, die.b);
  }

  // The code a function keeps; none when `index` is not a function of the unit.
  std::optional<std::span<const AddressRange>> function_ranges(uint32_t index) const {
    auto found = std::lower_bound(function_code_.begin(), function_code_.end(), index,
                                  [](const FunctionCode& f, uint32_t die) { return f.die < die; });
    if (found == function_code_.end() || found->die != index) return std::nullopt;
    return std::span<const AddressRange>(kept_code_).subspan(found->first, found->count);
  }

  void emit(uint32_t index) {
    const Die& die = unit_.die(index);
    offsets_[index] = static_cast<uint32_t>(out_.info.size() - start_);
    const bool array = die.tag == DW_TAG_array_type;
    shape_.start(die.tag, has_tree_children(die) || array);
    values_.clear();
    refs_.clear();

    switch (die.tag) {
      case DW_TAG_compile_unit: compile_unit(); break;
      case DW_TAG_base_type:
        name(die);
        udata(DW_AT_byte_size, die.a);
        if (const uint8_t encoding = dwarf_encoding(die.b, die.a)) {
          shape_.add(DW_AT_encoding, DW_FORM_data1);
          values_.u8(encoding);
        }
        break;
      case DW_TAG_pointer_type:
        shape_.add(DW_AT_byte_size, DW_FORM_data1);
        values_.u8(address_size_);
        type(die);
        break;
      case DW_TAG_array_type:  // unnamed, as in C (see ArrayType)
      case DW_TAG_const_type:
      case DW_TAG_volatile_type:
        type(die);
        break;
      case DW_TAG_typedef:
      case DW_TAG_unspecified_type:
        name(die);
        type(die);
        break;
      case DW_TAG_structure_type:
      case DW_TAG_union_type:
      case DW_TAG_class_type:
      case DW_TAG_enumeration_type:
        name(die);
        if (die.tag == DW_TAG_enumeration_type) type(die);
        if (die.flags & kHasSize) udata(DW_AT_byte_size, die.a);
        if (!(die.flags & kHasSize) && die.first_child == kNone) flag(DW_AT_declaration);
        break;
      case DW_TAG_member:
        name(die);
        type(die);
        if (die.flags & kBitField) {
          constant(DW_AT_data_bit_offset, static_cast<int64_t>(die.a));
          udata(DW_AT_bit_size, die.b);
        } else {
          constant(DW_AT_data_member_location, static_cast<int64_t>(die.a));
        }
        break;
      case DW_TAG_enumerator:
        name(die);
        constant(DW_AT_const_value, static_cast<int64_t>(die.a));
        break;
      case DW_TAG_subroutine_type:
        name(die);
        flag(DW_AT_prototyped);
        type(die);
        break;
      case DW_TAG_subprogram: subprogram(index, die); break;
      case DW_TAG_formal_parameter:
        name(die);
        type(die);
        if (die.flags & kHasRegister) register_location(die.a);
        if (die.flags & kHasFrameOffset) frame_location(die.a);
        break;
      case DW_TAG_variable: variable(die); break;
      case DW_TAG_lexical_block:
        low_high(die.a, die.b);
        description(die);
        break;
      default: break;
    }

    ByteBuffer& info = out_.info;
    info.uleb(out_.abbrevs.code(shape_));
    const size_t base = info.size();
    info.append(values_.bytes());
    for (const auto& [at, target] : refs_) fixups_.emplace_back(static_cast<uint32_t>(base + at - start_), target);

    if (array) subrange(die);
  }

  void compile_unit() {
    if (const auto producer = unit_.producer()) strp(DW_AT_producer, string_base_ + *producer);
    shape_.add(DW_AT_language, DW_FORM_data2);
    values_.u16(DW_LANG_C_plus_plus);
    if (name_offset_) strp(DW_AT_name, *name_offset_);
    const std::vector<AddressRange> code = merged(kept_code_);
    if (code.size() == 1) {
      low_high(code.front().start, code.front().end);
    } else if (!code.empty()) {
      address(DW_AT_low_pc, 0);
      ranges(code);
    }
  }

  void subprogram(uint32_t index, const Die& die) {
    name(die);
    if (die.flags & kExternal) flag(DW_AT_external);
    flag(DW_AT_prototyped);
    type(die);
    std::vector<AddressRange> list;
    if (const auto code = function_ranges(index)) list.assign(code->begin(), code->end());
    if (list.size() == 1) {
      low_high(list.front().start, list.front().end);
    } else if (!list.empty()) {
      // Debuggers take the start of the first range for the entry point: the range holding the
      // entry goes first, the others follow in the order given.
      if (die.flags & kHasEntry) {
        const uint64_t entry = unit_.extra(die)->entry;
        auto holder = std::find_if(list.begin(), list.end(),
                                   [&](const AddressRange& r) { return r.start <= entry && entry < r.end; });
        if (holder != list.end()) std::rotate(list.begin(), holder, holder + 1);
      }
      ranges(list);
    }
    if (die.flags & kHasEntry) address(DW_AT_entry_pc, unit_.extra(die)->entry);
    expression(DW_AT_frame_base, [](ByteBuffer& e) { e.u8(DW_OP_call_frame_cfa); });
    description(die);
  }

  void variable(const Die& die) {
    name(die);
    type(die);
    if (die.flags & kExternal) flag(DW_AT_external);
    if (die.flags & kHasAddress) {
      expression(DW_AT_location, [&](ByteBuffer& e) {
        e.u8(DW_OP_addr);
        e.sized(die.a, address_size_);
      });
    } else if (die.flags & kHasFrameOffset) {
      frame_location(die.a);
    }
    description(die);
  }

  // An entry of `tag` without attributes or children.
  void childless(uint16_t tag) {
    shape_.start(tag, false);
    out_.info.uleb(out_.abbrevs.code(shape_));
  }

  // Arrays carry their count on a subrange child.
  void subrange(const Die& array) {
    shape_.start(DW_TAG_subrange_type, false);
    values_.clear();
    if (array.a != 0) udata(DW_AT_count, array.a);
    ByteBuffer& info = out_.info;
    info.uleb(out_.abbrevs.code(shape_));
    info.append(values_.bytes());
    info.u8(0);
  }

  // `offset` bytes from the entry stack pointer, signed in its two's complement. The frame base is
  // the CFA, and the entry stack pointer lies the return address below it.
  void frame_location(uint64_t offset) {
    const uint64_t from_cfa = offset - unit_.arch().return_address_size;  // wraps as the signed value does
    expression(DW_AT_location, [&](ByteBuffer& e) {
      e.u8(DW_OP_fbreg);
      e.sleb(static_cast<int64_t>(from_cfa));
    });
  }

  void register_location(uint64_t number) {
    expression(DW_AT_location, [&](ByteBuffer& e) {
      if (number < 32) {
        e.u8(static_cast<uint8_t>(DW_OP_reg0 + number));
      } else {
        e.u8(DW_OP_regx);
        e.uleb(number);
      }
    });
  }

  void name(const Die& die) {
    if (die.name != kNone) strp(DW_AT_name, string_base_ + die.name);
  }
  void description(const Die& die) {
    if (const DieExtra* more = unit_.extra(die); more && more->description != kNone)
      strp(DW_AT_description, description_offsets_[more->description]);
  }
  void type(const Die& die) {
    if (die.type == kNone || die.type == kVoid) return;
    shape_.add(DW_AT_type, DW_FORM_ref4);
    refs_.emplace_back(values_.size(), die.type);
    values_.u32(0);
  }
  void strp(uint16_t attribute, uint32_t offset) {
    shape_.add(attribute, DW_FORM_strp);
    values_.u32(offset);
  }
  void udata(uint16_t attribute, uint64_t value) {
    shape_.add(attribute, DW_FORM_udata);
    values_.uleb(value);
  }
  // A constant whose sign matters: unsigned form when not negative, so readers show it plainly.
  void constant(uint16_t attribute, int64_t value) {
    if (value >= 0) {
      udata(attribute, static_cast<uint64_t>(value));
    } else {
      shape_.add(attribute, DW_FORM_sdata);
      values_.sleb(value);
    }
  }
  void flag(uint16_t attribute) { shape_.add(attribute, DW_FORM_flag_present); }
  void address(uint16_t attribute, uint64_t value) {
    shape_.add(attribute, DW_FORM_addr);
    values_.sized(value, address_size_);
  }
  void low_high(uint64_t low, uint64_t high) {
    address(DW_AT_low_pc, low);
    udata(DW_AT_high_pc, high - low);  // a constant high_pc is the length
  }
  template <class Build>
  void expression(uint16_t attribute, Build&& build) {
    expression_.clear();
    build(expression_);
    shape_.add(attribute, DW_FORM_exprloc);
    values_.uleb(expression_.size());
    values_.append(expression_.bytes());
  }
  void ranges(const std::vector<AddressRange>& list) {
    ByteBuffer& rnglists = out_.rnglists;
    if (!rnglists_start_) {
      rnglists_start_ = rnglists.size();
      rnglists.u32(0);  // contribution length, patched at the end
      rnglists.u16(kDwarfVersion);
      rnglists.u8(address_size_);
      rnglists.u8(0);   // segment selector size
      rnglists.u32(0);  // no offset table: entries refer to lists by section offset
    }
    shape_.add(DW_AT_ranges, DW_FORM_sec_offset);
    values_.u32(static_cast<uint32_t>(rnglists.size()));
    for (const AddressRange& range : list) {
      rnglists.u8(DW_RLE_start_end);
      rnglists.sized(range.start, address_size_);
      rnglists.sized(range.end, address_size_);
    }
    rnglists.u8(DW_RLE_end_of_list);
  }

  const Unit& unit_;
  SectionBuffers& out_;
  std::string_view name_;
  std::optional<uint32_t> name_offset_;
  std::vector<uint32_t> offsets_;  // unit-relative offset of each entry
  // Reference position in the unit (unit-relative, as entry offsets are) -> referenced entry. An
  // entry holds at most one reference, so there are at most as many as entries.
  std::vector<std::pair<uint32_t, uint32_t>> fixups_;
  std::vector<uint32_t> description_offsets_;
  // The code each function keeps: its entry, then where its ranges lie in kept_code_. By entry,
  // ascending, as the unit's functions are numbered in the order they were added.
  struct FunctionCode {
    uint32_t die;
    uint32_t first;
    uint32_t count;
  };
  std::vector<FunctionCode> function_code_;
  std::vector<AddressRange> kept_code_;
  uint8_t address_size_;
  uint32_t string_base_ = 0;
  size_t start_ = 0;
  std::optional<size_t> rnglists_start_;

  // Reused for every entry: nothing is allocated per entry once they have grown.
  AbbrevShape shape_;
  ByteBuffer values_;
  ByteBuffer expression_;
  std::vector<std::pair<size_t, uint32_t>> refs_;
};

}  // namespace

void write_unit(const Unit& unit, std::string_view name, SectionBuffers& out) { UnitWriter(unit, name, out).write(); }

}  // namespace ZUVO::dwarf::detail
