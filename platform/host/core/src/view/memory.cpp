#include "view/memory.h"

#include <algorithm>

namespace bncore {

void ViewMemory::add_segment(const Segment& added) {
  if (added.length == 0) return;
  // A segment whose header puts its end beyond the last address (a damaged or hostile file) ends at
  // the last address, as nothing can be mapped past it. Only bytes the file has back a segment,
  // whatever size its header claims: the rest reads as zero, and is known as such (analysis
  // decodes no code there).
  Segment segment = added;
  segment.length = std::min(segment.length, ~segment.start);
  const uint64_t file_size = file_ ? file_->size() : 0;
  const uint64_t available = segment.data_offset < file_size ? file_size - segment.data_offset : 0;
  segment.data_length = std::min({segment.data_length, segment.length, available});
  auto at = std::upper_bound(segments_.begin(), segments_.end(), segment.start,
                             [](uint64_t start, const Segment& s) { return start < s.start; });
  segments_.insert(at, segment);
}

const Segment* ViewMemory::segment_at(uint64_t address) const {
  // Later-added overlapping segments are rare; a linear scan from the back keeps "last wins".
  const Segment* found = nullptr;
  for (const auto& s : segments_) {
    if (address >= s.start && address - s.start < s.length) found = &s;
    if (s.start > address) break;
  }
  return found;
}

uint64_t ViewMemory::start() const { return segments_.empty() ? 0 : segments_.front().start; }

uint64_t ViewMemory::end() const {
  uint64_t end = 0;
  for (const auto& s : segments_) end = std::max(end, s.start + s.length);
  return end;
}

uint8_t ViewMemory::original_byte(const Segment& segment, uint64_t address) const {
  const uint64_t rel = address - segment.start;
  if (rel >= segment.data_length || !file_) return 0;
  const uint64_t off = segment.data_offset + rel;
  return off < file_->size() ? (*file_)[off] : 0;
}

size_t ViewMemory::read(uint64_t address, void* dest, size_t len) const {
  auto* out = static_cast<uint8_t*>(dest);
  size_t done = 0;
  while (done < len) {
    const uint64_t at = address + done;
    if (at < address) break;  // wrapped around
    const Segment* s = segment_at(at);
    if (!s) break;
    const uint64_t in_segment = std::min<uint64_t>(len - done, s->start + s->length - at);
    for (uint64_t i = 0; i < in_segment; ++i) out[done + i] = original_byte(*s, at + i);
    written_.apply(at, out + done, in_segment);
    done += in_segment;
  }
  return done;
}

size_t ViewMemory::write(uint64_t address, const void* src, size_t len) {
  const auto* in = static_cast<const uint8_t*>(src);
  size_t done = 0;
  while (done < len) {
    const uint64_t at = address + done;
    if (at < address) break;  // wrapped around
    const Segment* s = segment_at(at);
    if (!s) break;
    uint64_t in_segment = std::min<uint64_t>(len - done, s->start + s->length - at);
    in_segment = std::min(in_segment, ~at);  // the run's end must stay inside the address space
    if (in_segment == 0) break;
    written_.write(at, in + done, static_cast<size_t>(in_segment));
    done += in_segment;
  }
  return done;
}

}  // namespace bncore
