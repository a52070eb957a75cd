// Parsing one C declaration in the context of a view. The names the view knows (its own types and
// those of its attached type libraries) are declared to clang in a prelude of stand-in
// declarations of the right size and alignment; wherever clang's result names one of them, the
// translation makes a named type reference to the known type instead.
#include <fmt/format.h>

#include <array>
#include <cctype>
#include <map>
#include <set>

#include "arch/arch.h"
#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/typeparser.h"
#include "log/log.h"
#include "typelib/type_library.h"
#include "typelib/view_typelibs.h"
#include "typeparser/clang_unit.h"
#include "typeparser/type_translator.h"
#include "types/view_types.h"
#include "view/view.h"

namespace bncore {

namespace {

struct KnownType {
  KnownName ref;
  Rc<BNType> type;
  Rc<BNTypeLibrary> library;  // null for the view's own types
};

using KnownTypes = std::map<std::string, KnownType>;  // by C identifier

bool is_c_identifier(const std::string& text) {
  static const std::set<std::string> keywords = {
      "auto",     "break",    "case",     "char",     "const",    "continue", "default",  "do",
      "double",   "else",     "enum",     "extern",   "float",    "for",      "goto",     "if",
      "inline",   "int",      "long",     "register", "restrict", "return",   "short",    "signed",
      "sizeof",   "static",   "struct",   "switch",   "typedef",  "union",    "unsigned", "void",
      "volatile", "while",    "_Bool",    "_Complex", "_Atomic",  "_Alignas", "_Alignof", "_Noreturn",
      "_Static_assert", "_Thread_local", "_Generic", "_Imaginary", "asm", "typeof", "__attribute__"};
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return !keywords.contains(text) && !text.starts_with("__zb_");
}

BNNamedTypeReferenceClass reference_class(const BNType& t) {
  if (t.cls == StructureTypeClass && t.structure) {
    switch (t.structure->layout.variant) {
      case UnionStructureType: return UnionNamedTypeClass;
      case ClassStructureType: return ClassNamedTypeClass;
      default: return StructNamedTypeClass;
    }
  }
  if (t.cls == EnumerationTypeClass) return EnumNamedTypeClass;
  return TypedefNamedTypeClass;
}

void add_known(KnownTypes& known, const Name& name, const std::string& id, const Rc<BNType>& type,
               const Rc<BNTypeLibrary>& library, const std::set<Name>& redefinable) {
  if (!type || name.components.size() != 1 || redefinable.contains(name)) return;
  const std::string& ident = name.components[0];
  if (!is_c_identifier(ident) || known.contains(ident)) return;
  KnownType k;
  k.ref.name = name;
  k.ref.id = id;
  k.ref.cls = reference_class(*type);
  k.ref.width = type->width;
  k.ref.alignment = type->alignment;
  k.type = type;
  k.library = library;
  known.emplace(ident, std::move(k));
}

// The view's names first: a view type hides a library type of the same name.
KnownTypes gather_known(BNBinaryView* view, const std::set<Name>& redefinable) {
  KnownTypes known;
  ViewLock lock(view->lock);
  for (const auto& [id, entry] : view->types->by_id()) add_known(known, entry.name(), id, entry.type, nullptr, redefinable);
  for (const auto& lib : view->type_libraries->libraries) {
    const auto ref_ids = type_library_ref_ids(*lib);
    std::lock_guard lib_lock(lib->lock);
    for (const auto& [name, type] : lib->named_types)
      add_known(known, name, type_library_type_id(*lib, ref_ids, name), type, lib, redefinable);
  }
  return known;
}

bool power_of_two(uint64_t x) { return x && !(x & (x - 1)); }

// A stand-in C declaration for a known name: clang only needs its kind, size and alignment.
std::string prelude_declaration(const std::string& name, const BNType& t) {
  const uint64_t width = t.width;
  const uint64_t align = power_of_two(t.alignment) ? t.alignment : 1;
  auto body = [&] {
    return width ? fmt::format("{{ _Alignas({}) unsigned char __zb_bytes[{}]; }}", align, width) : std::string();
  };
  if (t.cls == StructureTypeClass) {
    const char* keyword = t.structure && t.structure->layout.variant == UnionStructureType ? "union" : "struct";
    return fmt::format("{0} {1} {2};\ntypedef {0} {1} {1};\n", keyword, name, body());
  }
  if (t.cls == VoidTypeClass) return fmt::format("typedef void {};\n", name);
  if (t.cls == FunctionTypeClass) return fmt::format("typedef void {}();\n", name);
  static constexpr std::array<const char*, 9> ints = {nullptr, "char", "short", nullptr, "int",
                                                      nullptr, nullptr, nullptr, "long long"};
  if (width < ints.size() && ints[width] && align == width)
    return fmt::format("typedef {} {};\n", ints[width], name);
  if (!width) return fmt::format("typedef struct __zb_opaque_{0} {0};\n", name);
  return fmt::format("typedef struct {} {};\n", body(), name);
}

std::string prelude_text(const KnownTypes& known) {
  std::string text;
  for (const auto& [ident, k] : known) text += prelude_declaration(ident, *k.type);
  return text;
}

// Names of named type references a type uses.
void referenced_names(const BNType* t, std::set<Name>& out, int depth) {
  if (!t || depth > 512) return;
  if (t->named_ref) out.insert(t->named_ref->name);
  referenced_names(t->child.type.get(), out, depth + 1);
  if (t->structure)
    for (const auto& m : t->structure->layout.members) referenced_names(m.type.type.get(), out, depth + 1);
  for (const auto& p : t->params) referenced_names(p.type.type.get(), out, depth + 1);
}

// Defines in the view every type-library type `type` uses, and what those use in turn, unless
// the view already has a type of that name.
void import_dependencies(BNBinaryView* view, const BNType* type) {
  ViewLock lock(view->lock);
  std::set<Name> pending;
  referenced_names(type, pending, 0);
  std::set<Name> seen;
  std::map<const BNTypeLibrary*, std::map<Name, std::string>> ref_ids;  // worked out once per library
  while (!pending.empty()) {
    Name name = *pending.begin();
    pending.erase(pending.begin());
    if (!seen.insert(name).second || view->types->find_name(name)) continue;
    for (const auto& lib : view->type_libraries->libraries) {
      Rc<BNType> found;
      {
        std::lock_guard lib_lock(lib->lock);
        auto it = lib->named_types.find(name);
        if (it != lib->named_types.end()) found = it->second;
      }
      if (!found) continue;
      auto ids = ref_ids.find(lib.get());
      if (ids == ref_ids.end()) ids = ref_ids.emplace(lib.get(), type_library_ref_ids(*lib)).first;
      const std::string id = type_library_type_id(*lib, ids->second, name);
      view->types->define(id, name, found, true);
      referenced_names(found.get(), pending, 0);
      break;
    }
  }
}

struct Declared {
  CXCursor cursor = clang_api().clang_getNullCursor();
  std::string main_file;
  static CXChildVisitResult visit(CXCursor c, CXCursor, CXClientData data) {
    auto* self = static_cast<Declared*>(data);
    if (cursor_file(c) == self->main_file) self->cursor = c;
    return CXChildVisit_Continue;
  }
};

bool parse_type_string(BNBinaryView* view, const std::string& text, BNQualifiedNameAndType* result,
                       std::string& errors, const std::set<Name>& redefinable, bool import) {
  if (!view->default_platform) {
    errors = "the view has no platform to parse for";
    return false;
  }
  const KnownTypes known = gather_known(view, redefinable);
  const std::string prelude_path = fmt::format("{}/prelude.h", kVirtualDir);
  const std::string main_path = fmt::format("{}/input.c", kVirtualDir);
  // The #line directive makes clang's messages point into the text as the caller gave it.
  const std::string main_text = fmt::format("#include \"{}\"\n#line 1 \"input\"\n{}\n;\n", prelude_path, text);
  const std::string prelude = prelude_text(known);

  auto lookup = [&](CXCursor decl) -> std::optional<KnownName> {
    if (cursor_file(decl) != prelude_path) return std::nullopt;
    auto it = known.find(take_cx_string(clang_api().clang_getCursorSpelling(decl)));
    if (it == known.end()) return std::nullopt;
    return it->second.ref;
  };
  TypeTranslator translator(view->default_platform, "", lookup);

  // The declaration is the last one in the text. A type on its own ("jclass") declares nothing:
  // it is read again as the type of a typedef and given without a name.
  ClangUnit unit;
  if (!unit.parse(view->default_platform, main_path, {}, {{prelude_path, prelude}, {main_path, main_text}}, errors))
    return false;
  Declared declared{clang_api().clang_getNullCursor(), main_path};
  clang_api().clang_visitChildren(unit.root(), Declared::visit, &declared);
  bool unnamed = false;
  ClangUnit type_only;
  if (clang_api().clang_Cursor_isNull(declared.cursor)) {
    const std::string as_typedef =
        fmt::format("#include \"{}\"\n#line 1 \"input\"\ntypedef {}\n __zb_parsed_type;\n", prelude_path, text);
    std::string typedef_errors;
    if (type_only.parse(view->default_platform, main_path, {}, {{prelude_path, prelude}, {main_path, as_typedef}},
                        typedef_errors))
      clang_api().clang_visitChildren(type_only.root(), Declared::visit, &declared);
    if (clang_api().clang_Cursor_isNull(declared.cursor)) {
      errors = "the text declares nothing";
      return false;
    }
    unnamed = true;
  }
  CXCursor c = declared.cursor;
  const std::string name = unnamed ? std::string() : take_cx_string(clang_api().clang_getCursorSpelling(c));
  Rc<BNType> type;
  try {
    switch (clang_api().clang_getCursorKind(c)) {
      case CXCursor_StructDecl:
      case CXCursor_UnionDecl:
      case CXCursor_ClassDecl:
        type = translator.record_definition(c);
        if (!type) type = translator.type(clang_api().clang_getCursorType(c));
        break;
      case CXCursor_EnumDecl:
        type = translator.enum_definition(c);
        if (!type) type = translator.type(clang_api().clang_getCursorType(c));
        break;
      case CXCursor_TypedefDecl:
      case CXCursor_FunctionDecl:
      case CXCursor_VarDecl:
        type = translator.declaration_type(c);
        break;
      default:
        errors = "the text is not a declaration";
        return false;
    }
  } catch (const TranslateError& e) {
    errors = e.what;
    return false;
  }
  if (!type) {
    errors = "the text declares no type";
    return false;
  }
  if (import) import_dependencies(view, type.get());
  if (result) {
    Name declared_name;
    if (!name.empty()) declared_name.components.push_back(name);
    name_to_c(declared_name, &result->name);
    result->type = type.share();
  }
  return true;
}

}  // namespace

}  // namespace bncore

using namespace bncore;

extern "C" bool BNParseTypeString(BNBinaryView* view, const char* text, BNQualifiedNameAndType* result, char** errors,
                                  const BNQualifiedName* allowRedefinition, size_t allowRedefinitionCount,
                                  bool importDependencies) {
  if (result) *result = BNQualifiedNameAndType{};
  std::string error_text;
  const bool ok = BN_GUARD((
      [&] {
        if (!view) {
          error_text = "no view";
          return false;
        }
        std::set<Name> redefinable;
        for (size_t i = 0; allowRedefinition && i < allowRedefinitionCount; ++i)
          redefinable.insert(name_from_c(&allowRedefinition[i]));
        return parse_type_string(view, from_c(text), result, error_text, redefinable, importDependencies);
      }()),
      false);
  if (!ok && error_text.empty()) error_text = "the C parser failed";
  if (errors) *errors = BN_GUARD(alloc_string(error_text), nullptr);
  return ok;
}
