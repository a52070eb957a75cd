#include "dwarf/string_table.hpp"

namespace ZUVO::dwarf::detail {

uint32_t StringTable::intern(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (auto found = index_.find(text); found != index_.end()) return *found;
  const auto offset = static_cast<uint32_t>(data_.size());
  data_.append(text);
  data_.push_back('\0');
  index_.insert(offset);
  return offset;
}

}  // namespace ZUVO::dwarf::detail
