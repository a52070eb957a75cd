#include "loader/platform_select.h"

namespace bncore {

void select_platform(BNBinaryView& view, const std::string& platform_name, const std::string& arch_name) {
  (void)view;
  (void)platform_name;
  (void)arch_name;
}

}  // namespace bncore
