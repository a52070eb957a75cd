// BinaryView: the view's types.
#include "binaryninjaapi.h"
#include "core_strings.h"
#include "types_convert.h"

namespace BinaryNinja {

using namespace detail;

namespace {

// A C copy of a name for one call.
class CName {
public:
  explicit CName(const QualifiedName& name) : name_(name.GetAPIObject()) {}
  CName(const CName&) = delete;
  CName& operator=(const CName&) = delete;
  ~CName() { BNFreeQualifiedName(&name_); }
  const BNQualifiedName* get() const { return &name_; }

private:
  BNQualifiedName name_;
};

}  // namespace

QualifiedName BinaryView::DefineType(const std::string& id, const QualifiedName& default_name, Ref<Type> type) {
  CName name(default_name);
  BNQualifiedName registered = BNDefineAnalysisType(handle_, id.c_str(), name.get(), type ? type->GetObject() : nullptr);
  return QualifiedName::FromAPIObject(&registered);
}

void BinaryView::DefineUserType(const QualifiedName& name, Ref<Type> type) {
  CName n(name);
  BNDefineUserAnalysisType(handle_, n.get(), type ? type->GetObject() : nullptr);
}

void BinaryView::UndefineType(const std::string& id) { BNUndefineAnalysisType(handle_, id.c_str()); }

void BinaryView::UndefineUserType(const QualifiedName& name) {
  CName n(name);
  BNUndefineUserAnalysisType(handle_, n.get());
}

Ref<Type> BinaryView::GetTypeByName(const QualifiedName& name) {
  CName n(name);
  return wrap_type(BNGetAnalysisTypeByName(handle_, n.get()));
}

Ref<Type> BinaryView::GetTypeById(const std::string& id) { return wrap_type(BNGetAnalysisTypeById(handle_, id.c_str())); }

Ref<Type> BinaryView::GetTypeByRef(Ref<NamedTypeReference> ref) {
  return wrap_type(BNGetAnalysisTypeByRef(handle_, ref ? ref->GetObject() : nullptr));
}

std::string BinaryView::GetTypeId(const QualifiedName& name) {
  CName n(name);
  return take_string(BNGetAnalysisTypeId(handle_, n.get()));
}

QualifiedName BinaryView::GetTypeNameById(const std::string& id) {
  BNQualifiedName n = BNGetAnalysisTypeNameById(handle_, id.c_str());
  return QualifiedName::FromAPIObject(&n);
}

bool BinaryView::IsTypeAutoDefined(const QualifiedName& name) {
  CName n(name);
  return BNIsAnalysisTypeAutoDefined(handle_, n.get());
}

std::map<QualifiedName, Ref<Type>> BinaryView::GetTypes() {
  size_t count = 0;
  BNQualifiedNameAndType* types = BNGetAnalysisTypeList(handle_, &count);
  std::map<QualifiedName, Ref<Type>> out;
  for (size_t i = 0; i < count; ++i)
    out.emplace(QualifiedName(&types[i].name), types[i].type ? new Type(BNNewTypeReference(types[i].type)) : nullptr);
  BNFreeTypeList(types, count);
  return out;
}

}  // namespace BinaryNinja
