#pragma once
// Type libraries: named types and named objects for an architecture and its platforms, kept in
// .bntl files and attached to views.
#include <string>
#include <vector>

#include "binaryninjacore.h"
#include "binaryninjaapi/names.h"
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {

class Architecture;
class Platform;
class Type;
struct QualifiedNameAndType;

class TypeLibrary : public CoreObject<BNTypeLibrary, BNNewTypeLibraryReference, BNFreeTypeLibrary> {
public:
  // Takes over a core reference.
  explicit TypeLibrary(BNTypeLibrary* lib);
  // A new empty library.
  TypeLibrary(Ref<Architecture> arch, const std::string& name);

  // Null when the file is missing or not a valid library (the core logs why).
  static Ref<TypeLibrary> LoadFromFile(const std::string& path);
  bool WriteToFile(const std::string& path);

  std::string GetName() const;
  Ref<Architecture> GetArchitecture() const;
  std::vector<std::string> GetPlatformNames() const;
  void AddPlatform(Ref<Platform> platform);

  void AddNamedObject(const QualifiedName& name, Ref<Type> type);
  void AddNamedType(const QualifiedName& name, Ref<Type> type);
  Ref<Type> GetNamedObject(const QualifiedName& name) const;
  Ref<Type> GetNamedType(const QualifiedName& name) const;
  // Ordered by name.
  std::vector<QualifiedNameAndType> GetNamedObjects() const;
  std::vector<QualifiedNameAndType> GetNamedTypes() const;

  void Finalize();
  bool IsFinalized() const;
};

}  // namespace BinaryNinja
