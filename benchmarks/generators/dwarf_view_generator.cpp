// Makes the input of the DWARF export benchmark: opens a generated binary whose functions the
// core finds by their symbols and whose data symbols are named "g_<n>" (each a 40-byte record),
// adds <types> named types (structures linked to each other, typedefs and enumerations), types
// every "g_<n>" data variable with one of the structures, and saves the view as a database.
//   dwarf_view_generator <binary> <output.bndb> <types>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

using namespace BinaryNinja;

namespace {

// The record every "g_<n>" holds: { int32 id; int64 value; char name[16]; void* next; }, 40 bytes.
Ref<Type> record_type(Architecture* arch, Ref<Type> previous) {
  StructureBuilder builder;
  builder.AddMember(Type::IntegerType(4, true), "id");
  builder.AddMemberAtOffset(Type::IntegerType(8, true), "value", 8);
  builder.AddMember(Type::ArrayType(Type::IntegerType(1, true, "char"), 16), "name");
  builder.AddMember(Type::PointerType(arch, previous ? previous : Type::VoidType()), "next");
  return Type::StructureType(builder.Finalize());
}

Ref<Type> enumeration_type(Architecture* arch, size_t n) {
  EnumerationBuilder builder;
  for (size_t i = 0; i < 4; ++i) builder.AddMemberWithValue("E" + std::to_string(n) + "_" + std::to_string(i), i);
  return Type::EnumerationType(arch, builder.Finalize(), 4);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <binary> <output.bndb> <types>\n", argv[0]);
    return 2;
  }
  const size_t type_count = std::strtoul(argv[3], nullptr, 10);
  BNInitPlugins(false);
  Ref<BinaryView> view = Load(argv[1], true);
  if (!view) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  Ref<Architecture> arch = view->GetDefaultArchitecture();

  // Three kinds in turn: a structure pointing at the previous structure (chains of 8, so that the
  // nesting stays as shallow as in ordinary programs), a typedef of a pointer to it, an enumeration.
  std::vector<QualifiedName> records;
  for (size_t i = 0; i < type_count; ++i) {
    if (i % 3 == 0) {
      Ref<Type> previous;
      if (records.size() % 8 != 0)
        previous = Type::NamedType(new NamedTypeReference(StructNamedTypeClass, "", records.back()), 40, 8);
      const QualifiedName name("rec_" + std::to_string(i));
      view->DefineUserType(name, record_type(arch, previous));
      records.push_back(name);
    } else if (i % 3 == 1) {
      Ref<Type> target = Type::NamedType(new NamedTypeReference(StructNamedTypeClass, "", records.back()), 40, 8);
      view->DefineUserType(QualifiedName("rec_ptr_" + std::to_string(i)), Type::PointerType(arch, target));
    } else {
      view->DefineUserType(QualifiedName("kind_" + std::to_string(i)), enumeration_type(arch, i));
    }
  }

  size_t variables = 0;
  for (const Ref<Symbol>& symbol : view->GetSymbols()) {
    if (symbol->GetType() != DataSymbol || symbol->GetRawName().rfind("g_", 0) != 0) continue;
    const QualifiedName& record = records[variables % records.size()];
    view->DefineUserDataVariable(symbol->GetAddress(),
                                 Type::NamedType(new NamedTypeReference(StructNamedTypeClass, "", record), 40, 8));
    ++variables;
  }
  std::printf("%zu types, %zu functions, %zu data variables\n", view->GetTypes().size(),
              view->GetAnalysisFunctionList().size(), view->GetDataVariables().size());
  Ref<SaveSettings> settings = new SaveSettings();
  const bool saved = view->CreateDatabase(argv[2], settings);
  view->GetFile()->Close();
  BNShutdown();
  return saved ? 0 : 1;
}
