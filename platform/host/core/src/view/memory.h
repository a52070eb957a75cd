#pragma once
// The address space of a view: segments backed by the original file's bytes, plus an overlay of
// written bytes. The file on disk is never touched.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "view/written_bytes.h"

namespace bncore {

struct Segment {
  uint64_t start = 0;
  uint64_t length = 0;
  uint64_t data_offset = 0;  // where the segment's bytes start in the file
  uint64_t data_length = 0;  // bytes backed by the file; the rest of the segment reads as zero
  uint32_t flags = 0;        // 1 execute, 2 write, 4 read
};

struct Section {
  std::string name;
  uint64_t start = 0;
  uint64_t length = 0;
  uint32_t flags = 0;
};

class ViewMemory {
public:
  ViewMemory() = default;
  explicit ViewMemory(std::shared_ptr<const std::vector<uint8_t>> file) : file_(std::move(file)) {}

  void set_file(std::shared_ptr<const std::vector<uint8_t>> file) { file_ = std::move(file); }
  const std::shared_ptr<const std::vector<uint8_t>>& file() const { return file_; }

  // Segments are kept sorted by start; an overlapping later segment wins for the bytes it covers.
  void add_segment(const Segment& segment);
  const std::vector<Segment>& segments() const { return segments_; }
  const Segment* segment_at(uint64_t address) const;

  bool is_valid(uint64_t address) const { return segment_at(address) != nullptr; }
  uint64_t start() const;
  uint64_t end() const;

  // Contiguous transfer from `address`, stopping at the first unmapped byte.
  size_t read(uint64_t address, void* dest, size_t len) const;
  size_t write(uint64_t address, const void* src, size_t len);

  // Written bytes (kept for databases).
  const WrittenBytes& written() const { return written_; }
  void set_written(WrittenBytes written) { written_ = std::move(written); }

private:
  uint8_t original_byte(const Segment& segment, uint64_t address) const;

  std::shared_ptr<const std::vector<uint8_t>> file_;
  std::vector<Segment> segments_;
  WrittenBytes written_;
};

}  // namespace bncore
