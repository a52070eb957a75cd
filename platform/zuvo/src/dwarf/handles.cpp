// The handles of the public API: each operation is a small edit of its unit's entry tree.
#include <utility>

#include "dwarf/entry_tree.hpp"
#include "zuvo/dwarf/unit.hpp"

namespace ZUVO::dwarf::editor {
namespace {

using detail::Die;
using detail::kNone;
using detail::Unit;

// The handle shares ownership of its unit, so the unit lives as long as any handle does.
Unit& unit_of(const detail::EntryRef& ref) { return *ref.unit; }

// The entry a type handle stands for in `unit`; a type of another unit is no type at all, since
// a reference cannot cross units.
uint32_t type_in(const Unit& unit, const Type& type) {
  // Comparing unit pointers rejects foreign types. The entry is then left with kNone, meaning no
  // type, which differs from kVoid.
  const detail::EntryRef& ref = type.entry_ref();
  return ref.unit.get() == &unit ? ref.die : kNone;
}

// The new handle copies the shared unit pointer, keeping the unit alive independently of `ref`.
template <class Handle>
std::unique_ptr<Handle> handle(const detail::EntryRef& ref, uint32_t die) {
  return std::make_unique<Handle>(detail::EntryRef{ref.unit, die});
}

// Adds a child of `ref`'s entry and returns its handle.
template <class Handle>
std::unique_ptr<Handle> add_child(const detail::EntryRef& ref, uint16_t tag, std::string_view name = {}) {
  // The child is appended under `ref`'s entry, after any siblings already there.
  return handle<Handle>(ref, unit_of(ref).add(ref.die, tag, name));
}

// The reference stays valid across later adds, because DieStore never moves stored entries.
Die& die_of(const detail::EntryRef& ref) { return unit_of(ref).die(ref.die); }

// Places a variable or parameter where `place` (kHasAddress, kHasRegister or kHasFrameOffset) says,
// `value` being the address, the register number or the signed offset from the entry stack
// pointer, in place of any other location it had.
void set_location(Die& die, uint16_t place, uint64_t value) {
  // Locations exclude each other: after set_addr(0x1000) then set_stack_offset(8), only
  // kHasFrameOffset remains and a is 8.
  const uint16_t places = detail::kHasAddress | detail::kHasRegister | detail::kHasFrameOffset;
  die.flags = static_cast<uint16_t>((die.flags & ~places) | place);
  die.a = value;
}

void set_size_of(const detail::EntryRef& ref, uint64_t size) {
  Die& die = die_of(ref);
  // a holds the size; kHasSize tells readers how to read a.
  die.flags |= detail::kHasSize;
  die.a = size;
}

// A type entry of the unit that refers to `ref`'s type (a pointer to it, a qualified form of it).
template <class Handle>
std::unique_ptr<Handle> derived_type(const detail::EntryRef& ref, uint16_t tag) {
  Unit& unit = unit_of(ref);
  // Derived types always go under the root, not under the referenced type. Each call adds a new
  // entry, so calling twice gives two pointer entries.
  const uint32_t derived = unit.add(Unit::root(), tag);
  // For the void handle ref.die is kVoid, so this makes a pointer to void with no entry of its
  // own.
  unit.die(derived).type = ref.die;
  return handle<Handle>(ref, derived);
}

}  // namespace

Entry::~Entry() = default;

std::unique_ptr<PointerType> Type::pointer_to() const {
  return derived_type<PointerType>(ref_, detail::DW_TAG_pointer_type);
}

std::unique_ptr<QualifiedType> Type::const_of() const {
  return derived_type<QualifiedType>(ref_, detail::DW_TAG_const_type);
}

std::unique_ptr<QualifiedType> Type::volatile_of() const {
  return derived_type<QualifiedType>(ref_, detail::DW_TAG_volatile_type);
}

void StructType::set_size(uint64_t size) { set_size_of(ref_, size); }

std::unique_ptr<StructType::Member> StructType::add_member(std::string_view name, const Type& type,
                                                           int64_t offset) {
  auto member = add_child<Member>(ref_, detail::DW_TAG_member, name);
  Die& die = die_of(member->entry_ref());
  die.type = type_in(unit_of(ref_), type);
  // The signed offset is stored as two's complement, so -4 becomes 0xfffffffffffffffc.
  die.a = static_cast<uint64_t>(offset);
  return member;
}

std::unique_ptr<StructType::Member> StructType::add_bitfield(std::string_view name, const Type& type,
                                                             uint64_t bit_size, int64_t bit_offset) {
  // Reuses add_member, so a holds the bit offset here. kBitField marks that reading and b the
  // width.
  auto member = add_member(name, type, bit_offset);
  Die& die = die_of(member->entry_ref());
  die.flags |= detail::kBitField;
  die.b = bit_size;
  return member;
}

void EnumType::set_size(uint64_t size) { set_size_of(ref_, size); }

void EnumType::set_underlying_type(const Type& type) { die_of(ref_).type = type_in(unit_of(ref_), type); }

std::unique_ptr<EnumType::Value> EnumType::add_value(std::string_view name, int64_t value) {
  auto entry = add_child<Value>(ref_, detail::DW_TAG_enumerator, name);
  // a holds the enumerator value in two's complement.
  die_of(entry->entry_ref()).a = static_cast<uint64_t>(value);
  return entry;
}

void FunctionType::set_return_type(const Type& type) { die_of(ref_).type = type_in(unit_of(ref_), type); }

std::unique_ptr<FunctionType::Parameter> FunctionType::add_parameter(const Type& type) {
  // Parameters of a function type get no name.
  auto parameter = add_child<Parameter>(ref_, detail::DW_TAG_formal_parameter);
  die_of(parameter->entry_ref()).type = type_in(unit_of(ref_), type);
  return parameter;
}

void Variable::set_addr(uint64_t address) { set_location(die_of(ref_), detail::kHasAddress, address); }

void FunctionType::set_variadic() { die_of(ref_).flags |= detail::kVariadic; }

// The unsigned parameter is read back as signed two's complement, so offset -16 is passed as
// 0xfffffffffffffff0.
void Variable::set_stack_offset(uint64_t offset) {
  set_location(die_of(ref_), detail::kHasFrameOffset, offset);
}

void Variable::set_type(const Type& type) { die_of(ref_).type = type_in(unit_of(ref_), type); }

// Repeated calls join texts with newlines into the entry's one description.
void Variable::add_description(std::string_view text) { unit_of(ref_).add_description(ref_.die, text); }

void Variable::set_external() { die_of(ref_).flags |= detail::kExternal; }

std::unique_ptr<LexicalBlock> LexicalBlock::add_block(uint64_t start, uint64_t end) {
  const uint32_t block = unit_of(ref_).add_block(ref_.die, start, end);
  // Null when Unit::add_block refuses the range: empty, outside this block, or overlapping a
  // sibling.
  if (block == kNone) return nullptr;
  return handle<LexicalBlock>(ref_, block);
}

void LexicalBlock::add_description(std::string_view text) { unit_of(ref_).add_description(ref_.die, text); }

bool Function::Parameter::assign_register(std::string_view name) {
  Unit& unit = unit_of(ref_);
  // Register names are looked up for the unit's architecture. An unknown name returns false and
  // leaves any earlier location in place.
  const auto number = detail::dwarf_register(unit.arch().arch, name);
  if (!number) return false;
  set_location(unit.die(ref_.die), detail::kHasRegister, *number);
  return true;
}

void Function::Parameter::set_stack_offset(uint64_t offset) {
  set_location(die_of(ref_), detail::kHasFrameOffset, offset);
}

void Function::set_low_high(uint64_t low, uint64_t high) {
  // An inverted pair is ignored. Equal low and high are kept but make an empty range that no block
  // can fit in.
  if (high < low) return;
  Die& die = die_of(ref_);
  die.flags |= detail::kHasLowHigh;
  die.a = low;
  die.b = high;
  // Clearing is required, since code_ranges prefers a range list; a list left from set_ranges
  // would hide this pair.
  unit_of(ref_).clear_ranges(ref_.die);
}

void Function::set_ranges(const std::vector<range_t>& ranges) {
  std::vector<detail::AddressRange> kept;
  kept.reserve(ranges.size());
  for (const range_t& range : ranges)
    if (range.start < range.end) kept.push_back({range.start, range.end});
  // Dropping the pair makes the list the only ranges. If every range was dropped, the function has
  // none and lexical blocks under it are refused.
  die_of(ref_).flags &= static_cast<uint16_t>(~detail::kHasLowHigh);
  unit_of(ref_).set_ranges(ref_.die, std::move(kept));
}

// Stored in the extras, with kHasEntry on the entry marking it present.
void Function::set_address(uint64_t address) { unit_of(ref_).set_entry(ref_.die, address); }

void Function::add_description(std::string_view text) { unit_of(ref_).add_description(ref_.die, text); }

void Function::set_return_type(const Type& type) { die_of(ref_).type = type_in(unit_of(ref_), type); }

std::unique_ptr<Function::Parameter> Function::add_parameter(std::string_view name, const Type& type) {
  auto parameter = add_child<Parameter>(ref_, detail::DW_TAG_formal_parameter, name);
  die_of(parameter->entry_ref()).type = type_in(unit_of(ref_), type);
  return parameter;
}

void Function::set_variadic() { die_of(ref_).flags |= detail::kVariadic; }

// Stack variables are children of the function, unlike create_variable, which puts them under the
// unit.
std::unique_ptr<Variable> Function::create_stack_variable(std::string_view name) {
  return add_child<Variable>(ref_, detail::DW_TAG_variable, name);
}

std::unique_ptr<LexicalBlock> Function::add_lexical_block(uint64_t start, uint64_t end) {
  // Same overlap and containment checks as LexicalBlock::add_block, against the function's own
  // ranges.
  const uint32_t block = unit_of(ref_).add_block(ref_.die, start, end);
  if (block == kNone) return nullptr;
  return handle<LexicalBlock>(ref_, block);
}

void Function::set_external() { die_of(ref_).flags |= detail::kExternal; }

void CompilationUnit::set_producer(std::string_view text) { unit_of(ref_).set_producer(text); }

// No entry is added. The handle carries kVoid, which type fields store as is, so using it leaves
// out DW_AT_type.
std::unique_ptr<VoidType> CompilationUnit::create_void_type() { return handle<VoidType>(ref_, detail::kVoid); }

std::unique_ptr<BaseType> CompilationUnit::create_base_type(std::string_view name, uint64_t size,
                                                            BaseType::ENCODING encoding) {
  auto type = add_child<BaseType>(ref_, detail::DW_TAG_base_type, name);
  Die& die = die_of(type->entry_ref());
  // a holds the byte size, and b holds the encoding enum's numeric value.
  die.flags |= detail::kHasSize;
  die.a = size;
  die.b = static_cast<uint64_t>(encoding);
  return type;
}

std::unique_ptr<StructType> CompilationUnit::create_structure(std::string_view name, StructType::TYPE kind) {
  // Anything other than CLASS or UNION gets the structure tag.
  uint16_t tag = detail::DW_TAG_structure_type;
  if (kind == StructType::TYPE::CLASS) tag = detail::DW_TAG_class_type;
  if (kind == StructType::TYPE::UNION) tag = detail::DW_TAG_union_type;
  return add_child<StructType>(ref_, tag, name);
}

std::unique_ptr<EnumType> CompilationUnit::create_enum(std::string_view name) {
  return add_child<EnumType>(ref_, detail::DW_TAG_enumeration_type, name);
}

std::unique_ptr<Typedef> CompilationUnit::create_typedef(std::string_view name, const Type& type) {
  auto alias = add_child<Typedef>(ref_, detail::DW_TAG_typedef, name);
  // A type from another unit leaves the typedef without a type.
  die_of(alias->entry_ref()).type = type_in(unit_of(ref_), type);
  return alias;
}

std::unique_ptr<ArrayType> CompilationUnit::create_array(std::string_view name, const Type& element,
                                                         uint64_t count) {
  auto array = add_child<ArrayType>(ref_, detail::DW_TAG_array_type, name);
  Die& die = die_of(array->entry_ref());
  die.type = type_in(unit_of(ref_), element);
  // a holds the element count, and type holds the element type.
  die.a = count;
  return array;
}

std::unique_ptr<FunctionType> CompilationUnit::create_function_type(std::string_view name) {
  return add_child<FunctionType>(ref_, detail::DW_TAG_subroutine_type, name);
}

std::unique_ptr<GenericType> CompilationUnit::create_generic_type(std::string_view name) {
  // An unspecified type entry has a name only, with no size or referenced type.
  return add_child<GenericType>(ref_, detail::DW_TAG_unspecified_type, name);
}

std::unique_ptr<Function> CompilationUnit::create_function(std::string_view name) {
  return add_child<Function>(ref_, detail::DW_TAG_subprogram, name);
}

std::unique_ptr<Variable> CompilationUnit::create_variable(std::string_view name) {
  return add_child<Variable>(ref_, detail::DW_TAG_variable, name);
}

}  // namespace ZUVO::dwarf::editor
