/*
 * Checks one segment against the limits a stored layout must meet and returns the first problem as
 * a message, or nothing.
 */
#include "database/stored_layout.h"

#include <fmt/format.h>

namespace bncore {

std::optional<std::string> segment_problem(const Segment& s, uint64_t file_size) {
  if (s.length == 0) return fmt::format("segment at {:#x} is empty", s.start);
  // ~start is the number of addresses after start, so start + length can't wrap: start
  // 0xfffffffffffff000 allows at most 0xfff bytes.
  if (s.length > ~s.start)
    return fmt::format("segment at {:#x} of {:#x} bytes runs past the end of the address space", s.start, s.length);
  if (s.flags > 7) return fmt::format("segment at {:#x} has flags {:#x}", s.start, s.flags);
  if (s.data_length > s.length)
    return fmt::format("segment at {:#x} is backed by more bytes ({:#x}) than it has ({:#x})", s.start, s.data_length,
                       s.length);
  // The offset is compared first, so file_size - data_offset can't wrap below zero.
  if (s.data_length > 0 && (s.data_offset > file_size || s.data_length > file_size - s.data_offset))
    return fmt::format("segment at {:#x} is backed by bytes {:#x} to {:#x}, outside the original file's {:#x} bytes",
                       s.start, s.data_offset, s.data_offset + s.data_length, file_size);
  return std::nullopt;
}

}  // namespace bncore
