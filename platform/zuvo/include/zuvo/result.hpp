#pragma once
// Results of the format library: a value, or an error code. Nothing in the library throws.
#include <cstdint>
#include <utility>
#include <variant>

namespace ZUVO {

// Error codes. 1 and 4 are relied on by callers; the others are the library's own.
enum class errc : uint32_t {
  read_error = 1,     // bytes outside the data, or an I/O failure
  not_found = 2,      // the item asked for does not exist
  file_error = 3,     // the file cannot be opened
  not_supported = 4,  // the operation is not available on this object
  corrupted = 5,      // a structure of the file contradicts itself
  unresolved = 6,     // a value that cannot be computed (e.g. an undefined symbol)
};

struct ok_t {};
inline constexpr ok_t ok() { return {}; }

class failure {
public:
  constexpr failure(errc code) : code_(code) {}
  constexpr errc code() const { return code_; }
  constexpr uint32_t value() const { return static_cast<uint32_t>(code_); }

private:
  errc code_;
};

template <typename T>
class result {
public:
  result(const T& value) : data_(std::in_place_index<0>, value) {}
  result(T&& value) : data_(std::in_place_index<0>, std::move(value)) {}
  result(failure err) : data_(std::in_place_index<1>, err) {}
  result(errc code) : data_(std::in_place_index<1>, failure(code)) {}

  bool has_value() const { return data_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return std::get<0>(data_); }
  const T& value() const& { return std::get<0>(data_); }
  T&& value() && { return std::get<0>(std::move(data_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  template <typename U>
  T value_or(U&& fallback) const {
    return has_value() ? value() : static_cast<T>(std::forward<U>(fallback));
  }

  // The error code; only meaningful when !has_value().
  errc error_code() const { return std::get<1>(data_).code(); }
  uint32_t error() const { return std::get<1>(data_).value(); }

private:
  std::variant<T, failure> data_;
};

using ok_error_t = result<ok_t>;

}  // namespace ZUVO
