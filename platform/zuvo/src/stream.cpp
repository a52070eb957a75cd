#include "zuvo/stream.hpp"

#include <cerrno>

#include "common/file_bytes.hpp"
#include "common/leb128.hpp"

namespace ZUVO {

namespace {
constexpr uint64_t kHalfRange = uint64_t{1} << 63;

// Reads one LEB128 value at the position and moves past it only on success.
result<uint64_t> read_leb128(BinaryStream& stream, bool is_signed, size_t* size) {
  const uint64_t at = stream.pos();
  auto leb = detail::decode_leb128(
      [&](size_t i) -> std::optional<uint8_t> {
        auto byte = stream.peek<uint8_t>(at + i);
        if (!byte) return std::nullopt;
        return *byte;
      },
      is_signed);
  if (leb.status == detail::Leb128::STATUS::TRUNCATED) return errc::read_error;
  if (leb.status == detail::Leb128::STATUS::TOO_LONG) return errc::corrupted;
  if (size) *size = leb.size;
  stream.setpos(at + leb.size);
  return leb.value;
}

}  // namespace

ok_error_t BinaryStream::peek_data(std::vector<uint8_t>& out, uint64_t offset, uint64_t size,
                                   uint64_t va) {
  if (size == 0) return ok();
  const uint64_t total = this->size();
  if (offset >= kHalfRange || size >= kHalfRange || offset + size >= kHalfRange) {
    return errc::read_error;
  }
  if (offset > total || offset + size > total) return errc::read_error;
  if (out.size() >= size) return peek_in(out.data(), offset, size, va);
  std::vector<uint8_t> buffer(size, 0);
  auto r = peek_in(buffer.data(), offset, size, va);
  out = std::move(buffer);
  return r;
}

ok_error_t BinaryStream::read_data(std::vector<uint8_t>& out, uint64_t size) {
  if (!peek_data(out, pos_, size, 0)) return errc::read_error;
  pos_ += size;
  return ok();
}

result<uint64_t> BinaryStream::read_uleb128(size_t* size) {
  return read_leb128(*this, false, size);
}

result<uint64_t> BinaryStream::read_sleb128(size_t* size) {
  return read_leb128(*this, true, size);
}

result<std::string> BinaryStream::peek_string_at(uint64_t offset, size_t max_size) const {
  std::string text;
  for (size_t i = 0; i < max_size; ++i) {
    auto c = peek<char>(offset + i);
    if (!c) return errc::read_error;
    if (*c == '\0') return text;
    text.push_back(*c);
  }
  return text;  // unterminated within max_size: what was read
}

result<std::string> BinaryStream::read_string(size_t max_size) {
  auto text = peek_string_at(pos_, max_size);
  if (text) pos_ += text->size() + 1;
  return text;
}

// --- FileStream -------------------------------------------------------------------------------

result<FileStream> FileStream::from_file(std::string_view path) {
  auto opened = detail::open_regular_file(path);
  if (!opened) return errc::file_error;
  return FileStream(opened->file, opened->size);
}

FileStream::FileStream(FileStream&& other) noexcept
    : BinaryStream(std::move(other)), file_(other.file_), size_(other.size_) {
  other.file_ = nullptr;
  other.size_ = 0;
}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    if (file_) std::fclose(file_);
    BinaryStream::operator=(std::move(other));
    file_ = other.file_;
    size_ = other.size_;
    other.file_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

FileStream::~FileStream() {
  if (file_) std::fclose(file_);
}

result<const void*> FileStream::read_at(uint64_t, uint64_t, uint64_t) const {
  return errc::not_supported;
}

ok_error_t FileStream::peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t) const {
  if (!file_ || offset > size_ || size > size_ - offset) return errc::read_error;
  if (size == 0) return ok();
  if (::fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0) return errc::read_error;
  if (std::fread(dst, 1, size, file_) != size) return errc::read_error;
  return ok();
}

// --- SpanStream -------------------------------------------------------------------------------

const uint8_t* SpanStream::p() const {
  return pos_ <= data_.size() ? data_.data() + pos_ : nullptr;
}

result<const void*> SpanStream::read_at(uint64_t offset, uint64_t size, uint64_t) const {
  if (!in_bounds(offset, size, data_.size())) return errc::read_error;
  return static_cast<const void*>(data_.data() + offset);
}

ok_error_t SpanStream::peek_in(void* dst, uint64_t offset, uint64_t size, uint64_t) const {
  if (!in_bounds(offset, size, data_.size())) return errc::read_error;
  if (size) std::memcpy(dst, data_.data() + offset, size);
  return ok();
}

}  // namespace ZUVO
