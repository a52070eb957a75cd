#pragma once
// A C view of a name for one core call that only reads it: it points at the name's own texts
// instead of copying each into the heap, which a call made once per symbol would pay every time.
#include <array>
#include <string>
#include <vector>

#include "binaryninjaapi/names.h"
#include "binaryninjacore.h"

namespace BinaryNinja::detail {

class BorrowedName {
public:
  explicit BorrowedName(const NameList& name) : join_(name.GetJoinString()) {
    const auto& parts = name.GetComponents();
    char** components = inline_.data();
    if (parts.size() > inline_.size()) {
      more_.resize(parts.size());
      components = more_.data();
    }
    for (size_t i = 0; i < parts.size(); ++i) components[i] = const_cast<char*>(parts[i].c_str());
    name_.components = components;
    name_.count = parts.size();
    name_.join = join_.data();
  }
  BorrowedName(const BorrowedName&) = delete;
  BorrowedName& operator=(const BorrowedName&) = delete;

  const BNQualifiedName* get() const { return &name_; }

private:
  std::string join_;
  std::array<char*, 4> inline_{};
  std::vector<char*> more_;
  BNQualifiedName name_{};
};

}  // namespace BinaryNinja::detail
