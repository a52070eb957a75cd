/*
 * Encodes a type as one record of bytes and decodes it back: a fixed head of class, width,
 * alignment, three confidence flags, names and architecture, then a byte of part bits, then each
 * present part in bit order. Nested types are written as record ids from NestedRecordIds and read
 * back through NestedRecordTypes. Writing checks bounded fields against the same limits reading
 * enforces, so a record that encodes also decodes; reading further demands that the whole record
 * is used and that the class's needed parts are there.
 */
#include "database/type_record_codec.h"

#include <fmt/format.h>

#include "arch/arch.h"
#include "serialize/type_json.h"

namespace bncore {

namespace {

// The optional parts of a type that a record holds, as bits of one byte.
enum Part : uint8_t {
  kChild = 1,
  kStructure = 2,
  kEnumeration = 4,
  kNamedReference = 8,
  kFunction = 16,
};
// A parts byte with any other bit is refused when read.
constexpr uint8_t kAllParts = kChild | kStructure | kEnumeration | kNamedReference | kFunction;

// --- writing ---------------------------------------------------------------------------------------

uint64_t within(uint64_t value, uint64_t max, const char* field) {
  // Writing refuses a value above its bound, naming the field: value 9 with bound 7 gives
  // "<field>: 9 is out of range (at most 7)".
  if (value > max) throw RecordError{fmt::format("{}: {} is out of range (at most {})", field, value, max)};
  return value;
}

uint64_t alignment(uint64_t value, const char* field) {
  // Zero is refused in addition to the upper bound, as get_alignment does on reading.
  if (value == 0) throw RecordError{fmt::format("{}: 0 is not an alignment", field)};
  return within(value, kMaxTypeAlignment, field);
}

void put_conf_bool(RecordWriter& out, const ConfBool& v) {
  // A value with confidence takes a flag, then one byte of confidence.
  out.flag(v.value);
  out.byte(v.confidence);
}

void put_conf_type(RecordWriter& out, const ConfType& t, NestedRecordIds& nested) {
  // A nested type is written as the id NestedRecordIds gives it, not inline.
  out.number(nested.record_id(t.type.get()));
  out.byte(t.confidence);
}

void put_location(RecordWriter& out, const Location& loc) {
  out.flag(loc.valid);
  out.number(within(loc.variable.type, FlagVariableSourceType, "location source"));
  out.number(loc.variable.index);
  out.signed_number(loc.variable.storage);
}

void put_structure(RecordWriter& out, const StructLayout& layout, NestedRecordIds& nested) {
  out.number(within(layout.width, kMaxTypeWidth, "structure width"));
  out.number(alignment(layout.alignment, "structure alignment"));
  out.flag(layout.alignment_set);
  out.number(within(layout.variant, UnionStructureType, "structure variant"));
  out.flag(layout.packed);
  // The count comes first so the reader can size its vector before the members.
  out.number(layout.members.size());
  for (const StructMember& m : layout.members) {
    out.text(m.name);
    put_conf_type(out, m.type, nested);
    out.number(within(m.offset, kMaxTypeWidth, "member offset"));
    // Checked before the cast, so a value above the bound fails instead of being cut to 8 bits.
    out.byte(static_cast<uint8_t>(within(m.bit_position, kMaxBitPosition, "member bit position")));
    out.byte(static_cast<uint8_t>(within(m.bit_width, kMaxBitWidth, "member bit width")));
    out.number(within(m.access, PublicAccess, "member access"));
    out.number(within(m.scope, FriendScope, "member scope"));
  }
}

void put_function(RecordWriter& out, const BNType& t, NestedRecordIds& nested) {
  out.flag(t.return_default_location);
  put_location(out, t.return_location);
  const BNCallingConvention* cc = t.convention;
  // A convention is stored by its architecture's and its own name, so it must be found by them.
  if (cc && (!cc->arch || cc->arch->calling_convention(cc->name) != cc))
    throw RecordError{fmt::format("calling convention '{}' is not one of its architecture's", cc->name)};
  // A presence flag, then the architecture's and the convention's names when set; the check above
  // makes cc->arch non-null here.
  out.flag(cc != nullptr);
  if (cc) {
    out.text(cc->arch->name);
    out.text(cc->name);
  }
  out.byte(t.convention_confidence);
  out.number(t.params.size());
  for (const Parameter& p : t.params) {
    out.text(p.name);
    put_conf_type(out, p.type, nested);
    out.flag(p.default_location);
    put_location(out, p.location);
  }
  put_conf_bool(out, t.has_varargs);
  out.signed_number(t.stack_adjust.value);
  out.byte(t.stack_adjust.confidence);
}

// --- reading ---------------------------------------------------------------------------------------

ConfBool get_conf_bool(RecordReader& in, const char* field) {
  ConfBool v;
  // Field order matches put_conf_bool: the flag, then the confidence byte.
  v.value = in.flag(field);
  v.confidence = in.byte(field);
  return v;
}

ConfType get_conf_type(RecordReader& in, NestedRecordTypes& nested, const char* field) {
  ConfType t;
  t.type = nested.record_type(in.number(field));
  t.confidence = in.byte(field);
  return t;
}

Location get_location(RecordReader& in, const char* field) {
  Location loc;
  loc.valid = in.flag(field);
  loc.variable.type = in.choice(field, FlagVariableSourceType);
  // The index is bounded to 32 bits before the narrowing cast.
  loc.variable.index = static_cast<uint32_t>(in.number(field, UINT32_MAX));
  loc.variable.storage = in.signed_number(field);
  return loc;
}

uint64_t get_alignment(RecordReader& in, const char* field) {
  const uint64_t v = in.number(field, kMaxTypeAlignment);
  if (v == 0) throw RecordError{fmt::format("{}: 0 is not an alignment", field)};
  return v;
}

BNArchitecture* get_arch(RecordReader& in) {
  const std::string name = in.text("architecture");
  // An empty name means no architecture, matching the empty text encode writes for a null one.
  if (name.empty()) return nullptr;
  BNArchitecture* arch = find_architecture(name);
  if (!arch) throw RecordError{fmt::format("unknown architecture '{}'", name)};
  return arch;
}

Rc<BNStructure> get_structure(RecordReader& in, NestedRecordTypes& nested) {
  auto s = make<BNStructure>();
  StructLayout& layout = s->layout;
  layout.width = in.number("structure width", kMaxTypeWidth);
  layout.alignment = get_alignment(in, "structure alignment");
  // The flag shares the field name "structure alignment" in messages with the value read before
  // it.
  layout.alignment_set = in.flag("structure alignment");
  layout.variant = in.choice("structure variant", UnionStructureType);
  layout.packed = in.flag("structure packing");
  // A member takes at least 8 bytes: name length, type, confidence, offset, bits, access, scope.
  layout.members.resize(in.count("structure members", 8));
  for (StructMember& m : layout.members) {
    m.name = in.text("member name");
    m.type = get_conf_type(in, nested, "member type");
    m.offset = in.number("member offset", kMaxTypeWidth);
    m.bit_position = in.byte("member bit position");
    // byte() has no bound, so the value is read and then compared with the limit the writer
    // checked.
    if (m.bit_position > kMaxBitPosition) throw RecordError{"member bit position is out of range"};
    m.bit_width = in.byte("member bit width");
    if (m.bit_width > kMaxBitWidth) throw RecordError{"member bit width is out of range"};
    m.access = in.choice("member access", PublicAccess);
    m.scope = in.choice("member scope", FriendScope);
  }
  return s;
}

Rc<BNEnumeration> get_enumeration(RecordReader& in) {
  auto e = make<BNEnumeration>();
  // A member takes at least 3 bytes: name length, value, default flag.
  e->members.resize(in.count("enumeration members", 3));
  for (EnumMember& m : e->members) {
    m.name = in.text("enumeration member name");
    m.value = in.number("enumeration member value");
    m.is_default = in.flag("enumeration member default");
  }
  return e;
}

Rc<BNNamedTypeReference> get_named_reference(RecordReader& in) {
  auto r = make<BNNamedTypeReference>();
  r->cls = in.choice("named reference class", EnumNamedTypeClass);
  r->id = in.text("named reference id");
  r->name = in.name("named reference name");
  return r;
}

void get_function(RecordReader& in, BNType& t, NestedRecordTypes& nested) {
  t.return_default_location = in.flag("return location");
  t.return_location = get_location(in, "return location");
  if (in.flag("calling convention")) {
    const std::string arch_name = in.text("calling convention");
    const std::string name = in.text("calling convention");
    BNArchitecture* arch = find_architecture(arch_name);
    // An unknown architecture and an unknown convention give the same message.
    t.convention = arch ? arch->calling_convention(name) : nullptr;
    if (!t.convention) throw RecordError{fmt::format("unknown calling convention '{}' of '{}'", name, arch_name)};
  }
  t.convention_confidence = in.byte("calling convention confidence");
  // A parameter takes at least 8 bytes: name length, type, confidence, default flag, location.
  t.params.resize(in.count("parameters", 8));
  for (Parameter& p : t.params) {
    p.name = in.text("parameter name");
    p.type = get_conf_type(in, nested, "parameter type");
    p.default_location = in.flag("parameter location");
    p.location = get_location(in, "parameter location");
  }
  t.has_varargs = get_conf_bool(in, "variable arguments");
  t.stack_adjust.value = in.signed_number("stack adjustment");
  t.stack_adjust.confidence = in.byte("stack adjustment");
}

}  // namespace

void encode_type_record(const BNType& t, RecordWriter& out, NestedRecordIds& nested) {
  // Field order must match decode_type_record step for step.
  out.number(within(t.cls, FragmentTypeClass, "type class"));
  out.number(within(t.width, kMaxTypeWidth, "type width"));
  out.number(alignment(t.alignment, "type alignment"));
  put_conf_bool(out, t.is_signed);
  put_conf_bool(out, t.is_const);
  put_conf_bool(out, t.is_volatile);
  out.text(t.alt_name);
  out.name(t.registered_name);
  out.text(t.arch ? t.arch->name : std::string());

  // A child is written when it has a type or any confidence; a null type with confidence 0 is left
  // out.
  const bool child = t.child.type || t.child.confidence;
  // The function part follows from the class, not from a pointer, so kFunction is set just for
  // FunctionTypeClass.
  const bool function = t.cls == FunctionTypeClass;
  out.byte((child ? kChild : 0) | (t.structure ? kStructure : 0) | (t.enumeration ? kEnumeration : 0) |
           (t.named_ref ? kNamedReference : 0) | (function ? kFunction : 0));
  // Reference type and element count are always written, whatever parts are present.
  out.number(within(t.ref_type, NoReference, "reference type"));
  out.number(t.element_count);
  if (child) put_conf_type(out, t.child, nested);
  if (t.structure) put_structure(out, t.structure->layout, nested);
  if (t.enumeration) {
    out.number(t.enumeration->members.size());
    for (const EnumMember& m : t.enumeration->members) {
      out.text(m.name);
      out.number(m.value);
      out.flag(m.is_default);
    }
  }
  if (t.named_ref) {
    out.number(within(t.named_ref->cls, EnumNamedTypeClass, "named reference class"));
    out.text(t.named_ref->id);
    out.name(t.named_ref->name);
  }
  if (function) put_function(out, t, nested);
}

Rc<BNType> decode_type_record(RecordReader& in, NestedRecordTypes& nested) {
  auto t = make<BNType>();
  t->cls = in.choice("type class", FragmentTypeClass);
  t->width = in.number("type width", kMaxTypeWidth);
  t->alignment = get_alignment(in, "type alignment");
  t->is_signed = get_conf_bool(in, "signedness");
  t->is_const = get_conf_bool(in, "const");
  t->is_volatile = get_conf_bool(in, "volatile");
  t->alt_name = in.text("alternate name");
  t->registered_name = in.name("registered name");
  t->arch = get_arch(in);

  // The bits decide which of the parts below follow, in the order encode wrote them.
  const uint8_t parts = in.byte("parts");
  if (parts & ~kAllParts) throw RecordError{fmt::format("parts: unknown parts {:#x}", parts)};
  t->ref_type = in.choice("reference type", NoReference);
  t->element_count = in.number("element count");
  if (parts & kChild) t->child = get_conf_type(in, nested, "child type");
  if (parts & kStructure) t->structure = get_structure(in, nested);
  if (parts & kEnumeration) t->enumeration = get_enumeration(in);
  if (parts & kNamedReference) t->named_ref = get_named_reference(in);
  if (parts & kFunction) get_function(in, *t, nested);
  // Bytes left over after the last part make the record fail.
  in.expect_end();

  // A non-null result is the message the record is refused with.
  if (const char* missing = missing_class_part(*t)) throw RecordError{missing};
  return t;
}

}  // namespace bncore
