#include "binaryninjaapi/names.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace BinaryNinja {

namespace {
bool is_plain_identifier(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
  });
}
}  // namespace

NameList::NameList(const std::string& join) : join_(join) {}
NameList::NameList(const std::string& join, const std::string& name) : join_(join) {
  if (!name.empty()) components_.push_back(name);
}
NameList::NameList(const std::string& join, const std::vector<std::string>& components)
    : components_(components), join_(join) {}
NameList::NameList(const BNQualifiedName* name) {
  if (!name) return;
  join_ = name->join ? name->join : "";
  for (size_t i = 0; i < name->count; ++i)
    components_.emplace_back(name->components[i] ? name->components[i] : "");
}

bool NameList::operator==(const NameList& other) const {
  return components_ == other.components_ && join_ == other.join_;
}
bool NameList::operator!=(const NameList& other) const { return !(*this == other); }
bool NameList::operator<(const NameList& other) const {
  if (components_ != other.components_) return components_ < other.components_;
  return join_ < other.join_;
}
bool NameList::operator>(const NameList& other) const { return other < *this; }

std::string NameList::GetString(BNTokenEscapingType escaping) const {
  std::string out;
  for (size_t i = 0; i < components_.size(); ++i) {
    if (i) out += join_;
    const std::string& c = components_[i];
    if (escaping == BackticksTokenEscapingType && !is_plain_identifier(c))
      out += "`" + c + "`";
    else
      out += c;
  }
  return out;
}
std::string NameList::GetJoinString() const { return join_; }
size_t NameList::size() const { return components_.size(); }
size_t NameList::StringSize() const { return GetString().size(); }
bool NameList::IsEmpty() const { return components_.empty(); }
NameList::const_iterator NameList::begin() const { return components_.begin(); }
NameList::const_iterator NameList::end() const { return components_.end(); }
std::string& NameList::operator[](size_t i) { return components_[i]; }
const std::string& NameList::operator[](size_t i) const { return components_[i]; }
void NameList::push_back(const std::string& component) { components_.push_back(component); }
void NameList::insert(const_iterator at, const std::string& component) {
  components_.insert(at, component);
}
void NameList::clear() { components_.clear(); }
const std::vector<std::string>& NameList::GetComponents() const { return components_; }

BNQualifiedName NameList::GetAPIObject() const {
  BNQualifiedName out{};
  out.count = components_.size();
  out.components = static_cast<char**>(std::calloc(components_.size() + 1, sizeof(char*)));
  for (size_t i = 0; i < components_.size(); ++i) out.components[i] = BNAllocString(components_[i].c_str());
  out.join = BNAllocString(join_.c_str());
  return out;
}

QualifiedName::QualifiedName() : NameList("::") {}
QualifiedName::QualifiedName(const std::string& name) : NameList("::", name) {}
QualifiedName::QualifiedName(const char* name) : NameList("::", std::string(name ? name : "")) {}
QualifiedName::QualifiedName(const std::vector<std::string>& components) : NameList("::", components) {}
QualifiedName::QualifiedName(const BNQualifiedName* name) : NameList(name) {}

QualifiedName QualifiedName::FromAPIObject(BNQualifiedName* name) {
  QualifiedName out(name);
  BNFreeQualifiedName(name);
  return out;
}

NameSpace::NameSpace() : NameList(":") {}
NameSpace::NameSpace(const std::string& name) : NameList(":", name) {}
NameSpace::NameSpace(const std::vector<std::string>& components) : NameList(":", components) {}
NameSpace::NameSpace(const BNQualifiedName* name) : NameList(name) {}

}  // namespace BinaryNinja
