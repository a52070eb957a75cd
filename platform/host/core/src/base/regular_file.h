#pragma once
// Opening the files a user names for reading. Only regular files are read: a device (/dev/zero)
// or a pipe would feed the reader without end or make it wait for a writer that never comes. The
// kind is checked on the opened descriptor, so the file cannot be swapped between the check and
// the reads, and the open itself never waits (a FIFO is opened without blocking).
#include <fcntl.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace bncore {

// open(2) of `path` relative to the directory `dir` with `flags` and `mode`, except that it never
// waits (a FIFO is opened without blocking) and keeps the descriptor only for a regular file, or
// a directory when `directories` is set: -1 with errno set otherwise (EACCES, and `not_regular`
// set, for a file of another kind). `size`, when given, receives the file's size at the open.
// It allocates nothing.
int open_regular(int dir, const char* path, int flags, mode_t mode, bool directories, bool* not_regular = nullptr,
                 uint64_t* size = nullptr);

class RegularFile {
public:
  RegularFile() = default;
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;
  ~RegularFile();

  // The file at `path` opened for reading; not open() with `error` ("not a regular file", or the
  // system's reason) otherwise.
  static RegularFile open(const std::string& path, std::string& error);

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The size when it was opened; the reads below never go past it.
  uint64_t size() const { return size_; }

  // Up to `length` bytes from `offset` (fewer at the end of the file); false on a read error.
  bool read_at(uint64_t offset, void* buffer, size_t length, size_t& got) const;
  // The whole file, which must not be larger than `max_size`.
  bool read_all(std::string& out, uint64_t max_size, std::string& error) const;
  bool read_all(std::vector<uint8_t>& out, uint64_t max_size, std::string& error) const;

private:
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The reason a path that is not a regular file is refused, as the messages give it.
inline constexpr const char* kNotARegularFile = "not a regular file";

}  // namespace bncore
