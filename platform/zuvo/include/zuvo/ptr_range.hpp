#pragma once
// A read-only view of a vector of owning pointers that iterates over references to the objects,
// so callers never see (or can reset) the owning handles.
#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace ZUVO {

template <typename T, typename Owned = T>
class ptr_range {
  using storage = std::vector<std::unique_ptr<Owned>>;

public:
  class iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    iterator() = default;
    explicit iterator(typename storage::const_iterator it) : it_(it) {}
    reference operator*() const { return static_cast<reference>(**it_); }
    pointer operator->() const { return it_->get(); }
    iterator& operator++() {
      ++it_;
      return *this;
    }
    iterator operator++(int) {
      iterator copy = *this;
      ++it_;
      return copy;
    }
    bool operator==(const iterator& other) const { return it_ == other.it_; }
    bool operator!=(const iterator& other) const { return it_ != other.it_; }

  private:
    typename storage::const_iterator it_{};
  };

  explicit ptr_range(const storage& items) : items_(&items) {}
  iterator begin() const { return iterator(items_->begin()); }
  iterator end() const { return iterator(items_->end()); }
  size_t size() const { return items_->size(); }
  bool empty() const { return items_->empty(); }
  const T& operator[](size_t index) const { return *(*items_)[index]; }

private:
  const storage* items_;
};

}  // namespace ZUVO
