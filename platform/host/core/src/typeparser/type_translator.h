#pragma once
// Turns clang's types into host types. Sizes, alignments and field offsets come from clang for the
// platform's target. Types that have a name in C (typedefs, tagged structures, unions and
// enumerations) become named type references; their definitions are made separately
// (`record_definition`, `enum_definition`) for the name maps of the parse.
#include <clang-c/Index.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/names.h"
#include "base/object.h"
#include "types/type.h"

namespace bncore {

// Thrown inside the parser for input it cannot represent; reported as a parse error.
struct TranslateError {
  std::string what;
};

// A name that the caller already knows (for instance a view type offered to the parser): the
// reference to make when clang's type names it.
struct KnownName {
  Name name;
  std::string id;
  BNNamedTypeReferenceClass cls = TypedefNamedTypeClass;
  uint64_t width = 0;
  size_t alignment = 1;
};

class TypeTranslator {
public:
  // `known` is asked about every typedef and tagged type before one is made from clang's
  // declaration; returning a name makes the reference from it.
  using KnownLookup = std::function<std::optional<KnownName>(CXCursor declaration)>;

  TypeTranslator(BNPlatform* platform, std::string auto_type_source, KnownLookup known = {});

  // The type of a declaration: a function declaration keeps its parameter names, and so does a
  // function pointer declared as a field or typedef.
  Rc<BNType> declaration_type(CXCursor declaration);
  Rc<BNType> type(CXType t, const std::vector<std::string>* parameter_names = nullptr, int depth = 0);
  // Null for a record or enumeration that is only declared.
  Rc<BNType> record_definition(CXCursor declaration, int depth = 0);
  Rc<BNType> enum_definition(CXCursor declaration);

  std::string type_id(const Name& name) const;

private:
  Rc<BNType> unqualified(CXType t, const std::vector<std::string>* parameter_names, int depth);
  Rc<BNType> builtin(CXType t);
  Rc<BNType> function(CXType t, const std::vector<std::string>* parameter_names, int depth);
  Rc<BNType> named_reference(CXCursor declaration, CXType t, BNNamedTypeReferenceClass cls);
  Rc<BNType> blob(CXType t);

  BNPlatform* platform_;
  BNArchitecture* arch_;
  std::string source_;
  KnownLookup known_;
};

// The parameter names declared directly under a declaration (function or function pointer).
std::vector<std::string> parameter_names(CXCursor declaration);
// True for a tagged declaration without a tag (an anonymous structure, union or enumeration).
bool is_unnamed_tag(CXCursor declaration);

}  // namespace bncore
