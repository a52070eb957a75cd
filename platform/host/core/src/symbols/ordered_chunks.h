#pragma once
// An ordered sequence stored flat, in chunks of at most kChunk elements. The caller keeps the
// order: it finds a place with partition_point and inserts there. A lookup is two binary searches
// (over the chunks, then inside one); an insertion or erasure moves at most one chunk's elements,
// and a split, once per kChunk / 2 insertions at most, moves the list of chunks. Elements sit side
// by side instead of one heap node each, and elements appended in order fill their chunks.
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace bncore {

template <typename T, size_t kChunk = 512>
class OrderedChunks {
public:
  // A place in the sequence; the end when chunk == number of chunks. Any insertion or erasure
  // invalidates every cursor.
  struct Cursor {
    size_t chunk = 0;
    size_t index = 0;
  };

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  Cursor end() const { return {chunks_.size(), 0}; }
  bool at_end(Cursor c) const { return c.chunk >= chunks_.size(); }
  const T& operator[](Cursor c) const { return chunks_[c.chunk][c.index]; }
  // For changing an element in place; its place in the order must stay the same.
  T& operator[](Cursor c) { return chunks_[c.chunk][c.index]; }
  Cursor next(Cursor c) const {
    if (++c.index == chunks_[c.chunk].size()) c = {c.chunk + 1, 0};
    return c;
  }

  // The first element for which `before(element)` is false; `before` must be true for a prefix
  // of the sequence and false for the rest.
  template <typename Before>
  Cursor partition_point(Before&& before) const {
    auto chunk = std::partition_point(chunks_.begin(), chunks_.end(),
                                      [&](const std::vector<T>& c) { return before(c.back()); });
    if (chunk == chunks_.end()) return end();
    auto at = std::partition_point(chunk->begin(), chunk->end(), before);
    return {static_cast<size_t>(chunk - chunks_.begin()), static_cast<size_t>(at - chunk->begin())};
  }

  // Inserts `value` before the element at `c` (at the end for the end cursor).
  void insert(Cursor c, T value) {
    if (chunks_.empty()) chunks_.emplace_back();
    if (at_end(c)) c = {chunks_.size() - 1, chunks_.back().size()};
    if (chunks_[c.chunk].size() == kChunk) {
      if (c.chunk + 1 == chunks_.size() && c.index == kChunk) {
        // Appending: a new chunk, so that elements added in order leave full chunks behind.
        chunks_.emplace_back().reserve(kChunk);
        c = {c.chunk + 1, 0};
      } else {
        c = split(c);
      }
    }
    std::vector<T>& chunk = chunks_[c.chunk];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(c.index), std::move(value));
    ++size_;
  }

  void erase(Cursor c) {
    std::vector<T>& chunk = chunks_[c.chunk];
    chunk.erase(chunk.begin() + static_cast<std::ptrdiff_t>(c.index));
    --size_;
    if (chunk.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(c.chunk));
    } else if (chunk.size() * 4 <= chunk.capacity() && chunk.capacity() > 16) {
      chunk.shrink_to_fit();  // a table emptied piece by piece gives its memory back
    }
  }

  template <typename Visit>
  void for_each(Visit&& visit) const {
    for (const auto& chunk : chunks_)
      for (const T& value : chunk) visit(value);
  }

private:
  // Moves the upper half of the full chunk at `c` into a new chunk after it; returns where `c`'s
  // place is now.
  Cursor split(Cursor c) {
    auto& full = chunks_[c.chunk];
    std::vector<T> upper;
    upper.reserve(kChunk);
    const auto half = full.begin() + static_cast<std::ptrdiff_t>(kChunk / 2);
    upper.insert(upper.end(), std::make_move_iterator(half), std::make_move_iterator(full.end()));
    full.erase(half, full.end());
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(c.chunk + 1), std::move(upper));
    if (c.index > kChunk / 2) return {c.chunk + 1, c.index - kChunk / 2};
    return c;
  }

  std::vector<std::vector<T>> chunks_;  // none empty
  size_t size_ = 0;
};

}  // namespace bncore
