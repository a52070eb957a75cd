#include "common/file_bytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "zuvo/stream.hpp"

namespace ZUVO::detail {

std::optional<OpenedFile> open_regular_file(std::string_view path) {
  const std::string p(path);
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return std::nullopt;
  }
  return OpenedFile{file, static_cast<uint64_t>(st.st_size)};
}

std::optional<std::vector<uint8_t>> read_file(std::string_view path) {
  auto stream = FileStream::from_file(path);
  if (!stream) return std::nullopt;
  std::vector<uint8_t> data;
  if (!stream->peek_data(data, 0, stream->size())) return std::nullopt;
  return data;
}

}  // namespace ZUVO::detail
