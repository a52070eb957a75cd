#pragma once
// The names of a view's default platform and architecture.
#include <string>

#include "binaryninjaapi.h"

namespace test_views {

inline std::string platform_name(BinaryNinja::BinaryView* view) {
  auto p = view->GetDefaultPlatform();
  return p ? p->GetName() : std::string();
}

inline std::string arch_name(BinaryNinja::BinaryView* view) {
  auto a = view->GetDefaultArchitecture();
  return a ? a->GetName() : std::string();
}

}  // namespace test_views
