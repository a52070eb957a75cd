#pragma once
// What a database can hold of a view's memory layout. The writer refuses a view the reader would
// refuse, so that every database saved opens again.
#include <cstdint>
#include <optional>
#include <string>

#include "view/memory.h"

namespace bncore {

// Why `segment` cannot be stored with an original file of `file_size` bytes, or nothing when it
// can: it must not be empty or reach past the last address, only the backed part must lie in the
// file (a segment of a cut-off file keeps the offset its header states and backs no bytes), and
// its flags must be execute/write/read bits.
std::optional<std::string> segment_problem(const Segment& segment, uint64_t file_size);

// Written bytes are kept one by one in memory: a database holds at most this many.
inline constexpr size_t kMaxWrittenBytes = size_t{64} << 20;

}  // namespace bncore
