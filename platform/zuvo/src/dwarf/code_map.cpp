#include "dwarf/code_map.hpp"

#include <algorithm>
#include <iterator>

namespace ZUVO::dwarf::detail {

std::vector<AddressRange> CodeMap::claim(const std::vector<AddressRange>& ranges) {
  std::vector<AddressRange> free;
  for (const AddressRange& range : ranges) {
    const size_t first_piece = free.size();
    uint64_t at = range.start;
    auto it = claimed_.upper_bound(at);
    if (it != claimed_.begin() && std::prev(it)->second > at) --it;
    for (; it != claimed_.end() && it->first < range.end && at < range.end; ++it) {
      if (at < it->first) free.push_back({at, it->first});
      at = std::max(at, it->second);
    }
    if (at < range.end) free.push_back({at, range.end});
    for (size_t i = first_piece; i < free.size(); ++i) claimed_.emplace(free[i].start, free[i].end);
  }
  return free;
}

}  // namespace ZUVO::dwarf::detail
