#pragma once
// A file as the pieces it is written from, in file order: bytes a container writer made
// (headers, tables, padding), kept here, and the sections' own bytes, referred to where they
// are instead of copied into one buffer.
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "dwarf/byte_buffer.hpp"

namespace ZUVO::dwarf::detail {

class FileImage {
public:
  // Appends bytes made for the file.
  void add(ByteBuffer&& made) {
    owned_.push_back(made.take());
    pieces_.emplace_back(owned_.back());
  }
  // Appends bytes that live elsewhere, for as long as the image is used.
  void add(const std::vector<uint8_t>& bytes) { pieces_.emplace_back(bytes); }

  const std::vector<std::span<const uint8_t>>& pieces() const { return pieces_; }

private:
  std::deque<std::vector<uint8_t>> owned_;  // a deque: adding never moves the bytes kept before
  std::vector<std::span<const uint8_t>> pieces_;
};

}  // namespace ZUVO::dwarf::detail
