#include "dwarf/abbrev_table.hpp"

namespace ZUVO::dwarf::detail {

uint32_t AbbrevTable::code(const AbbrevShape& shape) {
  if (auto found = codes_.find(shape.key()); found != codes_.end()) return found->second;
  const auto code = static_cast<uint32_t>(codes_.size() + 1);
  codes_.emplace(std::string(shape.key()), code);
  // The shape's bytes are the declaration's body: tag, children flag, attribute/form pairs.
  declarations_.uleb(code);
  declarations_.append(shape.key());
  declarations_.u8(0);
  declarations_.u8(0);
  return code;
}

std::vector<uint8_t> AbbrevTable::section() const {
  std::vector<uint8_t> data = declarations_.bytes();
  data.push_back(0);
  return data;
}

}  // namespace ZUVO::dwarf::detail
