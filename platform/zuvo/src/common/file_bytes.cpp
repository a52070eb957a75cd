#include "common/file_bytes.hpp"

#include "zuvo/stream.hpp"

namespace ZUVO::detail {

std::optional<std::vector<uint8_t>> read_file(std::string_view path) {
  auto stream = FileStream::from_file(path);
  if (!stream) return std::nullopt;
  std::vector<uint8_t> data;
  if (!stream->peek_data(data, 0, stream->size())) return std::nullopt;
  return data;
}

}  // namespace ZUVO::detail
