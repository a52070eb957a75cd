#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fmt/format.h>

namespace bncore {

namespace {

// Fills `out` (already sized to the file) from the start of the file; a file that shrank since it
// was opened leaves `out` shorter.
template <typename Bytes>
bool read_into(const RegularFile& file, Bytes& out, uint64_t max_size, std::string& error) {
  if (file.size() > max_size) {
    error = fmt::format("the file is too large ({} bytes, at most {})", file.size(), max_size);
    return false;
  }
  out.resize(static_cast<size_t>(file.size()));
  size_t done = 0;
  while (done < out.size()) {
    size_t got = 0;
    if (!file.read_at(done, out.data() + done, out.size() - done, got)) {
      error = fmt::format("read error: {}", std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    done += got;
  }
  out.resize(done);
  return true;
}

}  // namespace

int open_regular(int dir, const char* path, int flags, mode_t mode, bool directories, bool* not_regular,
                 uint64_t* size) {
  // Without O_NONBLOCK, opening a FIFO waits until something opens its other end.
  const int fd = ::openat(dir, path, flags | O_NONBLOCK, mode);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int failure = errno;
    ::close(fd);
    errno = failure;
    return -1;
  }
  if (!(S_ISREG(st.st_mode) || (directories && S_ISDIR(st.st_mode)))) {
    ::close(fd);
    if (not_regular) *not_regular = true;
    errno = EACCES;
    return -1;
  }
  if (!(flags & O_NONBLOCK)) {
    const int now = ::fcntl(fd, F_GETFL);
    if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
      const int failure = errno;
      ::close(fd);
      errno = failure;
      return -1;
    }
  }
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

RegularFile RegularFile::open(const std::string& path, std::string& error) {
  RegularFile file;
  bool not_regular = false;
  uint64_t size = 0;
  const int fd = open_regular(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY, 0, false, &not_regular, &size);
  if (fd < 0) {
    error = not_regular ? kNotARegularFile : std::strerror(errno);
    return file;
  }
  file.fd_ = fd;
  file.size_ = size;
  return file;
}

bool RegularFile::read_at(uint64_t offset, void* buffer, size_t length, size_t& got) const {
  got = 0;
  if (fd_ < 0 || offset >= size_) return fd_ >= 0;
  if (length > size_ - offset) length = static_cast<size_t>(size_ - offset);
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    got = static_cast<size_t>(n);
    return true;
  }
}

bool RegularFile::read_all(std::string& out, uint64_t max_size, std::string& error) const {
  return read_into(*this, out, max_size, error);
}

bool RegularFile::read_all(std::vector<uint8_t>& out, uint64_t max_size, std::string& error) const {
  return read_into(*this, out, max_size, error);
}

}  // namespace bncore
