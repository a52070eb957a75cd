#include "view/written_bytes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace bncore {

void WrittenBytes::write(uint64_t address, const uint8_t* data, size_t len) {
  if (len == 0) return;
  const uint64_t end = address + len;
  // The first run that overlaps or touches the new bytes.
  auto first = runs_.upper_bound(address);
  if (first != runs_.begin()) {
    auto prev = std::prev(first);
    if (prev->first + prev->second.size() >= address) first = prev;
  }
  // One past the last run that overlaps or touches them.
  auto last = first;
  while (last != runs_.end() && last->first <= end) ++last;

  if (first == last) {
    runs_.emplace_hint(last, address, std::vector<uint8_t>(data, data + len));
    size_ += len;
    return;
  }
  // Extending a single run that starts at or before the new bytes: the common case of a table
  // written entry after entry.
  if (std::next(first) == last && first->first <= address) {
    std::vector<uint8_t>& run = first->second;
    const uint64_t offset = address - first->first;
    if (offset + len > run.size()) {
      size_ += offset + len - run.size();
      run.resize(offset + len);
    }
    std::memcpy(run.data() + offset, data, len);
    return;
  }
  // Several runs (or one starting after `address`) merge into one.
  const uint64_t start = std::min(address, first->first);
  auto back = std::prev(last);
  const uint64_t stop = std::max<uint64_t>(end, back->first + back->second.size());
  std::vector<uint8_t> merged(stop - start);
  for (auto it = first; it != last; ++it) {
    std::memcpy(merged.data() + (it->first - start), it->second.data(), it->second.size());
    size_ -= it->second.size();
  }
  std::memcpy(merged.data() + (address - start), data, len);
  size_ += merged.size();
  runs_.erase(first, last);
  runs_.emplace(start, std::move(merged));
}

void WrittenBytes::apply(uint64_t address, uint8_t* out, size_t len) const {
  if (runs_.empty() || len == 0) return;
  const uint64_t end = address + len;
  auto it = runs_.upper_bound(address);
  if (it != runs_.begin()) --it;
  for (; it != runs_.end() && it->first < end; ++it) {
    const uint64_t run_end = it->first + it->second.size();
    const uint64_t from = std::max(address, it->first);
    const uint64_t to = std::min(end, run_end);
    if (from >= to) continue;
    std::memcpy(out + (from - address), it->second.data() + (from - it->first), to - from);
  }
}

std::optional<uint64_t> WrittenBytes::next_at_or_after(uint64_t address) const {
  auto it = runs_.upper_bound(address);
  if (it != runs_.begin()) {
    auto prev = std::prev(it);
    if (prev->first + prev->second.size() > address) return address;
  }
  if (it == runs_.end()) return std::nullopt;
  return it->first;
}

}  // namespace bncore
