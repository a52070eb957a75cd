#include "dwarf/file_output.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ZUVO::dwarf::detail {
namespace {

// The path the bytes finally go to: `path` itself, or the file a symbolic link there names.
// Empty when the path holds something other than a regular file or a link to one.
std::string destination(const std::string& path, struct stat& existing, bool& exists) {
  exists = false;
  if (lstat(path.c_str(), &existing) != 0) return errno == ENOENT ? path : std::string();
  if (S_ISLNK(existing.st_mode)) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr || stat(resolved, &existing) != 0) return {};
    if (!S_ISREG(existing.st_mode)) return {};
    exists = true;
    return resolved;
  }
  if (!S_ISREG(existing.st_mode)) return {};
  exists = true;
  return path;
}

std::string directory_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Creates a new file with a fresh name in `directory`; -1 when none can be made.
int create_temporary(const std::string& directory, std::string& name) {
  std::random_device seed;
  std::mt19937_64 random((uint64_t(seed()) << 32) ^ seed() ^ uint64_t(getpid()));
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[17];
    static const char digits[] = "0123456789abcdef";
    uint64_t value = random();
    for (char& c : suffix) c = digits[(value >>= 4) & 0xf];
    suffix[16] = '\0';
    name = directory + "/.zuvo-dwarf-" + suffix + ".tmp";
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool replace_file(const std::string& path, const FileImage& file) {
  if (path.empty()) return false;
  struct stat existing {};
  bool exists = false;
  const std::string target = destination(path, existing, exists);
  if (target.empty()) return false;

  std::string temporary;
  const int fd = create_temporary(directory_of(target), temporary);
  if (fd < 0) return false;
  bool ok = true;
  for (std::span<const uint8_t> piece : file.pieces()) ok = ok && write_all(fd, piece);
  // A replaced file keeps its permissions.
  if (ok && exists) ok = fchmod(fd, existing.st_mode & 07777) == 0;
  if (ok) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok) ok = rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace ZUVO::dwarf::detail
