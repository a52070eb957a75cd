#include "binaryninjaapi/typelibrary.h"

#include "binaryninjaapi.h"
#include "core_strings.h"

namespace BinaryNinja {

namespace {

std::vector<QualifiedNameAndType> take_named_list(BNQualifiedNameAndType* list, size_t count) {
  std::vector<QualifiedNameAndType> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i)
    out.push_back({QualifiedName(&list[i].name), list[i].type ? new Type(BNNewTypeReference(list[i].type)) : nullptr});
  BNFreeTypeList(list, count);
  return out;
}

Ref<Type> wrap(BNType* type) { return type ? new Type(type) : nullptr; }

}  // namespace

TypeLibrary::TypeLibrary(BNTypeLibrary* lib) : CoreObject(lib) {}

TypeLibrary::TypeLibrary(Ref<Architecture> arch, const std::string& name)
    : CoreObject(BNNewTypeLibrary(arch ? arch->GetObject() : nullptr, name.c_str())) {}

Ref<TypeLibrary> TypeLibrary::LoadFromFile(const std::string& path) {
  BNTypeLibrary* lib = BNLoadTypeLibraryFromFile(path.c_str());
  return lib ? new TypeLibrary(lib) : nullptr;
}

bool TypeLibrary::WriteToFile(const std::string& path) { return BNWriteTypeLibraryToFile(handle_, path.c_str()); }

std::string TypeLibrary::GetName() const { return detail::take_string(BNGetTypeLibraryName(handle_)); }

Ref<Architecture> TypeLibrary::GetArchitecture() const {
  BNArchitecture* arch = BNGetTypeLibraryArchitecture(handle_);
  return arch ? new Architecture(BNNewArchitectureReference(arch)) : nullptr;
}

std::vector<std::string> TypeLibrary::GetPlatformNames() const {
  size_t count = 0;
  char** names = BNGetTypeLibraryPlatforms(handle_, &count);
  return detail::take_string_list(names, count);
}

void TypeLibrary::AddPlatform(Ref<Platform> platform) {
  BNAddTypeLibraryPlatform(handle_, platform ? platform->GetObject() : nullptr);
}

void TypeLibrary::AddNamedObject(const QualifiedName& name, Ref<Type> type) {
  BNQualifiedName n = name.GetAPIObject();
  BNAddTypeLibraryNamedObject(handle_, &n, type ? type->GetObject() : nullptr);
  BNFreeQualifiedName(&n);
}

void TypeLibrary::AddNamedType(const QualifiedName& name, Ref<Type> type) {
  BNQualifiedName n = name.GetAPIObject();
  BNAddTypeLibraryNamedType(handle_, &n, type ? type->GetObject() : nullptr);
  BNFreeQualifiedName(&n);
}

Ref<Type> TypeLibrary::GetNamedObject(const QualifiedName& name) const {
  BNQualifiedName n = name.GetAPIObject();
  Ref<Type> out = wrap(BNGetTypeLibraryNamedObject(handle_, &n));
  BNFreeQualifiedName(&n);
  return out;
}

Ref<Type> TypeLibrary::GetNamedType(const QualifiedName& name) const {
  BNQualifiedName n = name.GetAPIObject();
  Ref<Type> out = wrap(BNGetTypeLibraryNamedType(handle_, &n));
  BNFreeQualifiedName(&n);
  return out;
}

std::vector<QualifiedNameAndType> TypeLibrary::GetNamedObjects() const {
  size_t count = 0;
  BNQualifiedNameAndType* list = BNGetTypeLibraryNamedObjects(handle_, &count);
  return take_named_list(list, count);
}

std::vector<QualifiedNameAndType> TypeLibrary::GetNamedTypes() const {
  size_t count = 0;
  BNQualifiedNameAndType* list = BNGetTypeLibraryNamedTypes(handle_, &count);
  return take_named_list(list, count);
}

void TypeLibrary::Finalize() { BNFinalizeTypeLibrary(handle_); }
bool TypeLibrary::IsFinalized() const { return BNIsTypeLibraryFinalized(handle_); }

// --- the view's type libraries -----------------------------------------------------------------

void BinaryView::AddTypeLibrary(Ref<TypeLibrary> library) {
  BNAddBinaryViewTypeLibrary(handle_, library ? library->GetObject() : nullptr);
}

Ref<TypeLibrary> BinaryView::GetTypeLibrary(const std::string& name) const {
  BNTypeLibrary* lib = BNGetBinaryViewTypeLibrary(handle_, name.c_str());
  return lib ? new TypeLibrary(lib) : nullptr;
}

std::vector<Ref<TypeLibrary>> BinaryView::GetTypeLibraries() const {
  size_t count = 0;
  BNTypeLibrary** libs = BNGetBinaryViewTypeLibraries(handle_, &count);
  std::vector<Ref<TypeLibrary>> out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) out.push_back(new TypeLibrary(BNNewTypeLibraryReference(libs[i])));
  BNFreeTypeLibraryList(libs, count);
  return out;
}

}  // namespace BinaryNinja
