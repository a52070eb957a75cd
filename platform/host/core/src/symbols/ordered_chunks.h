#pragma once
// An ordered sequence stored flat, in chunks of at most kChunk elements. The caller keeps the
// order: it finds a place with partition_point and inserts there. A lookup is two binary searches
// (over the chunks, then inside one), the first skipped near the end or the last insertion; an
// insertion or erasure moves at most one chunk's elements, and a new chunk, made at most once per
// kChunk / 4 insertions, moves the list of chunks. Elements sit side by side instead of one heap
// node each, and elements added in order fill their chunks.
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
    // Elements mostly arrive in order, and lookups follow the insertions: a place after the last
    // element, in the chunk of the last insertion or in the one after it is found without
    // searching the chunks.
    if (chunks_.empty() || before(chunks_.back().back())) return end();
    const auto search = [&] {
      return static_cast<size_t>(std::partition_point(chunks_.begin(), chunks_.end(),
                                                      [&](const std::vector<T>& c) { return before(c.back()); }) -
                                 chunks_.begin());
    };
    size_t chunk = std::min(last_inserted_, chunks_.size() - 1);
    if (before(chunks_[chunk].back())) {
      ++chunk;  // not past the last chunk, whose last element is not before
      if (before(chunks_[chunk].back())) chunk = search();
    } else if (chunk > 0 && !before(chunks_[chunk - 1].back())) {
      chunk = search();
    }
    const std::vector<T>& in = chunks_[chunk];
    return {chunk, static_cast<size_t>(std::partition_point(in.begin(), in.end(), before) - in.begin())};
  }

  // Inserts `value` before the element at `c` (at the end for the end cursor).
  void insert(Cursor c, T value) {
    if (chunks_.empty()) chunks_.emplace_back();
    if (at_end(c)) c = {chunks_.size() - 1, chunks_.back().size()};
    // The front of a chunk is also the back of the one before: a run of insertions between two
    // chunks then fills the lower one instead of splitting the upper one each time.
    if (c.index == 0 && c.chunk > 0 && chunks_[c.chunk - 1].size() < kChunk)
      c = {c.chunk - 1, chunks_[c.chunk - 1].size()};
    if (chunks_[c.chunk].size() == kChunk) c = make_room(c);
    std::vector<T>& chunk = chunks_[c.chunk];
    chunk.insert(chunk.begin() + static_cast<std::ptrdiff_t>(c.index), std::move(value));
    ++size_;
    last_inserted_ = c.chunk;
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
  // Makes room for an insertion at `c` in a full chunk; returns where the insertion goes now. At
  // either end of the chunk that is a new chunk beside it, so elements added in order leave full
  // chunks behind; inside, the chunk is split at the insertion point, kept away from its ends so
  // that neither part is small.
  Cursor make_room(Cursor c) {
    const auto at = [&](size_t chunk) { return chunks_.begin() + static_cast<std::ptrdiff_t>(chunk); };
    if (c.index == kChunk) {
      chunks_.insert(at(c.chunk + 1), new_chunk());
      return {c.chunk + 1, 0};
    }
    if (c.index == 0) {
      chunks_.insert(at(c.chunk), new_chunk());
      return c;
    }
    const size_t cut = std::clamp(c.index, kChunk / 4, kChunk - kChunk / 4);
    std::vector<T>& full = chunks_[c.chunk];
    std::vector<T> upper = new_chunk();
    upper.insert(upper.end(), std::make_move_iterator(full.begin() + static_cast<std::ptrdiff_t>(cut)),
                 std::make_move_iterator(full.end()));
    full.erase(full.begin() + static_cast<std::ptrdiff_t>(cut), full.end());
    chunks_.insert(at(c.chunk + 1), std::move(upper));
    if (c.index > cut) return {c.chunk + 1, c.index - cut};
    return c;
  }

  // Every chunk but a sequence's first is made at full size once: growing it by steps would
  // copy its elements again at each step.
  static std::vector<T> new_chunk() {
    std::vector<T> chunk;
    chunk.reserve(kChunk);
    return chunk;
  }

  std::vector<std::vector<T>> chunks_;  // none empty
  size_t size_ = 0;
  size_t last_inserted_ = 0;  // a chunk's number, only a guess once chunks are erased
};

}  // namespace bncore
