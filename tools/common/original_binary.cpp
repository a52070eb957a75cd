/*
 * Checks that the binary at a view's recorded original path still holds the original bytes the
 * view was made from. The file is opened once and must be a regular file of the same length. It is
 * then compared with the view's copy in 1 MiB chunks. The three-way result becomes a true, or a
 * false with a log message naming the binary and the database.
 */
#include "original_binary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tool_log.h"

namespace tools {
namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  ~FileDescriptor() {
    if (fd >= 0) close(fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int fd;
};

// Reads up to `size` bytes; fewer only at the end of the file. -1 on a read error.
ssize_t read_fully(int fd, uint8_t* dest, size_t size) {
  size_t done = 0;
  // A single read may return fewer bytes than asked, so reading repeats: EINTR retries, and zero
  // ends early so the caller sees the short count.
  while (done < size) {
    const ssize_t n = read(fd, dest + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

enum class Comparison { Same, Different, Unreadable };

Comparison compare_with_file(BinaryNinja::BinaryView& view, const std::string& path, std::string& reason) {
  // Opened without blocking and checked after opening: a FIFO or a device is not the binary.
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  // Because of the short-circuit, errno here comes from whichever of open or fstat failed.
  if (file.fd < 0 || fstat(file.fd, &info) != 0) {
    reason = std::strerror(errno);
    return Comparison::Unreadable;
  }
  if (!S_ISREG(info.st_mode)) return Comparison::Different;
  const uint64_t length = view.GetOriginalFileLength();
  // The sizes are compared first, so any short read in the loop below means the file changed while
  // it was being read.
  if (static_cast<uint64_t>(info.st_size) != length) return Comparison::Different;

  constexpr size_t kChunk = size_t{1} << 20;
  std::vector<uint8_t> on_disk(kChunk), recorded(kChunk);
  for (uint64_t offset = 0; offset < length;) {
    // For a file of 2.5 MiB, the chunks compared are 1 MiB, 1 MiB and 0.5 MiB.
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, length - offset));
    const ssize_t got = read_fully(file.fd, on_disk.data(), want);
    if (got < 0) {
      reason = std::strerror(errno);
      return Comparison::Unreadable;
    }
    // A file that shrank while it was read is different.
    if (static_cast<size_t>(got) != want || view.ReadOriginalFile(recorded.data(), offset, want) != want ||
        std::memcmp(on_disk.data(), recorded.data(), want) != 0)
      return Comparison::Different;
    offset += want;
  }
  return Comparison::Same;
}

}  // namespace

bool original_binary_unchanged(BinaryNinja::BinaryView& view) {
  const std::string binary = view.GetFile()->GetOriginalFilename();
  const std::string database = view.GetFile()->GetFilename();
  std::string reason;
  switch (compare_with_file(view, binary, reason)) {
    case Comparison::Same:
      return true;
    case Comparison::Different:
      log().error("Refusing to analyse {}: it is not the binary {} was made from", binary, database);
      return false;
    case Comparison::Unreadable:
      log().error("Can't read {}, the binary {} was made from: {}", binary, database, reason);
      return false;
  }
  // This line is reached only for a value outside the enumeration, and it keeps every path
  // returning a result.
  return false;
}

}  // namespace tools
