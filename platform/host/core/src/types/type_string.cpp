// The text of a type. Other code caches by this text and compares it, so it depends only on the
// type's value and never on where or when it was made.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "fmt/format.h"
#include "types/type.h"

namespace bncore {

namespace {

bool is_plain_identifier(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}

std::string component_string(const std::string& text, BNTokenEscapingType escaping) {
  if (escaping == BackticksTokenEscapingType && !is_plain_identifier(text)) return "`" + text + "`";
  return text;
}

std::string integer_name(uint64_t width, bool is_signed) {
  if (width == 1 && is_signed) return "char";
  return fmt::format("{}int{}_t", is_signed ? "" : "u", width * 8);
}

std::string float_name(uint64_t width) {
  switch (width) {
    case 4: return "float";
    case 8: return "double";
    case 10: return "long double";
    default: return fmt::format("float{}", width * 8);
  }
}

const char* variant_keyword(BNStructureVariant variant) {
  switch (variant) {
    case ClassStructureType: return "class";
    case UnionStructureType: return "union";
    default: return "struct";
  }
}

const char* reference_keyword(BNNamedTypeReferenceClass cls) {
  switch (cls) {
    case ClassNamedTypeClass: return "class ";
    case StructNamedTypeClass: return "struct ";
    case UnionNamedTypeClass: return "union ";
    case EnumNamedTypeClass: return "enum ";
    default: return "";
  }
}

std::string child_string(const ConfType& child, BNTokenEscapingType escaping) {
  return child.type ? type_string(child.type.get(), escaping) : std::string("void");
}

// The keyword, then the members in declaration form in braces. A member's position is written
// out (`__offset(0x8)`, or `__offset(0x2.3)` for a bit field not starting on a byte) wherever it
// is not right after the member before it; after the braces come the packing flag and the width
// wherever it is not the end of the last member. Together these tell any two layouts apart.
std::string anonymous_structure_string(const StructLayout& layout, BNTokenEscapingType escaping) {
  std::string out = variant_keyword(layout.variant);
  out += " {";
  bool is_union = layout.variant == UnionStructureType;
  uint64_t expected_bit = 0;
  uint64_t end = 0;
  for (const auto& m : layout.members) {
    out += ' ';
    if (m.bit_start() != expected_bit) {
      if (m.bit_position)
        out += fmt::format("__offset({:#x}.{}) ", m.offset, m.bit_position);
      else
        out += fmt::format("__offset({:#x}) ", m.offset);
    }
    out += child_string(m.type, escaping);
    if (!m.name.empty()) out += " " + component_string(m.name, escaping);
    if (m.bit_width) out += fmt::format(" : {}", m.bit_width);
    out += ';';
    end = std::max(end, m.byte_end());
    if (!is_union) expected_bit = m.bit_width ? m.bit_end() : m.byte_end() * 8;
  }
  out += " }";
  if (layout.packed) out += " __packed";
  if (layout.width != end) out += fmt::format(" __width({:#x})", layout.width);
  return out;
}

// The keyword, the members in braces, then the underlying integer (width and signedness).
std::string anonymous_enumeration_string(const BNType* type, BNTokenEscapingType escaping) {
  std::string out = "enum {";
  const auto& members = type->enumeration->members;
  for (size_t i = 0; i < members.size(); ++i) {
    const auto& m = members[i];
    out += i ? ", " : " ";
    auto as_signed = static_cast<int64_t>(m.value);
    std::string value = (type->is_signed.value && as_signed < 0)
                            ? fmt::format("-{:#x}", 0 - m.value)
                            : fmt::format("{:#x}", m.value);
    out += component_string(m.name, escaping) + " = " + value;
  }
  out += " } __base(" + integer_name(type->width, type->is_signed.value) + ")";
  return out;
}

std::string parameters_string(const BNType* fn, BNTokenEscapingType escaping) {
  std::string out;
  for (const auto& p : fn->params) {
    if (!out.empty()) out += ", ";
    out += child_string(p.type, escaping);
    if (!p.name.empty()) out += " " + component_string(p.name, escaping);
  }
  if (fn->has_varargs.value) out += out.empty() ? "..." : ", ...";
  return out;
}

std::string function_string(const BNType* fn, const std::string& declarator, BNTokenEscapingType escaping) {
  std::string ret = child_string(fn->child, escaping);
  if (declarator.empty()) return ret + " (" + parameters_string(fn, escaping) + ")";
  return ret + " (" + declarator + ")(" + parameters_string(fn, escaping) + ")";
}

std::string pointer_declarator(const BNType* p) {
  std::string out;
  switch (p->ref_type) {
    case ReferenceReferenceType: out = "&"; break;
    case RValueReferenceType: out = "&&"; break;
    default: out = "*"; break;
  }
  if (p->is_const.value) out += " const";
  if (p->is_volatile.value) out += " volatile";
  return out;
}

std::string pointer_string(const BNType* type, BNTokenEscapingType escaping) {
  // A chain of pointers ending in a function keeps the function's shape: RET (**)(PARAMS), the
  // pointer next to the function written first.
  std::vector<const BNType*> chain{type};
  const BNType* target = type->child.type.get();
  while (target && target->cls == PointerTypeClass) {
    chain.push_back(target);
    target = target->child.type.get();
  }
  if (target && target->cls == FunctionTypeClass) {
    std::string declarator;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) declarator += pointer_declarator(*it);
    return function_string(target, declarator, escaping);
  }
  return child_string(type->child, escaping) + pointer_declarator(type);
}

std::string unqualified_string(const BNType* type, BNTokenEscapingType escaping) {
  switch (type->cls) {
    case VoidTypeClass: return "void";
    case BoolTypeClass: return "bool";
    case IntegerTypeClass:
      return type->alt_name.empty() ? integer_name(type->width, type->is_signed.value) : type->alt_name;
    case FloatTypeClass: return type->alt_name.empty() ? float_name(type->width) : type->alt_name;
    case WideCharTypeClass:
      return type->alt_name.empty() ? fmt::format("wchar{}", type->width * 8) : type->alt_name;
    case StructureTypeClass: {
      BNStructureVariant variant = type->structure ? type->structure->layout.variant : StructStructureType;
      if (!type->registered_name.empty())
        return std::string(variant_keyword(variant)) + " " + name_string(type->registered_name, escaping);
      if (!type->structure) return variant_keyword(variant);
      return anonymous_structure_string(type->structure->layout, escaping);
    }
    case EnumerationTypeClass:
      if (!type->registered_name.empty()) return "enum " + name_string(type->registered_name, escaping);
      if (!type->enumeration) return "enum";
      return anonymous_enumeration_string(type, escaping);
    case PointerTypeClass: return pointer_string(type, escaping);
    case ArrayTypeClass: return child_string(type->child, escaping) + fmt::format("[{}]", type->element_count);
    case FunctionTypeClass: return function_string(type, "", escaping);
    case VarArgsTypeClass: return "...";
    case ValueTypeClass: return "<value>";
    case NamedTypeReferenceClass:
      if (!type->named_ref) return "";
      return reference_keyword(type->named_ref->cls) + name_string(type->named_ref->name, escaping);
    case FragmentTypeClass: return "<fragment>";
  }
  return "";
}

}  // namespace

std::string name_string(const Name& name, BNTokenEscapingType escaping) {
  std::string out;
  for (size_t i = 0; i < name.components.size(); ++i) {
    if (i) out += name.join;
    out += component_string(name.components[i], escaping);
  }
  return out;
}

std::string type_string(const BNType* type, BNTokenEscapingType escaping) {
  if (!type) return "void";
  std::string text = unqualified_string(type, escaping);
  if (type->cls == PointerTypeClass) return text;  // a pointer's own qualifiers follow its '*'
  if (type->is_volatile.value) text = "volatile " + text;
  if (type->is_const.value) text = "const " + text;
  return text;
}

}  // namespace bncore
