#include "serialize/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "base/regular_file.h"

namespace bncore {

TempFileBeside::TempFileBeside(const std::string& target) : target_(target) {
  namespace fs = std::filesystem;
  if (target.empty()) {
    error_ = "no file name";
    return;
  }
  const fs::path t(target);
  fs::path dir = t.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern = (dir / fmt::format(".{}.tmp-XXXXXX", t.filename().string())).string();
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) {
    error_ = fmt::format("can't create a file in '{}': {}", dir.string(), std::strerror(errno));
    return;
  }
  ::close(fd);
  path_ = buf.data();
}

TempFileBeside::~TempFileBeside() {
  if (!path_.empty() && !committed_) std::remove(path_.c_str());
}

bool TempFileBeside::commit(std::string& error) {
  if (path_.empty()) {
    error = error_;
    return false;
  }
  // Flush the data before the rename makes it visible under the target's name.
  const int fd = ::open(path_.c_str(), O_RDONLY);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // Keep the permissions an ordinary new file would get rather than the temporary's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(path_.c_str(), 0666 & ~mask);
  if (std::rename(path_.c_str(), target_.c_str()) != 0) {
    error = fmt::format("can't rename '{}' to '{}': {}", path_, target_, std::strerror(errno));
    return false;
  }
  committed_ = true;
  return true;
}

bool write_file_atomically(const std::string& target, std::string_view bytes, std::string& error) {
  TempFileBeside temp(target);
  if (!temp.ok()) {
    error = temp.error();
    return false;
  }
  {
    std::ofstream out(temp.path(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      error = fmt::format("can't write '{}'", temp.path());
      return false;
    }
  }
  return temp.commit(error);
}

bool read_whole_file(const std::string& path, std::string& out, size_t max_size, std::string& error) {
  const RegularFile file = RegularFile::open(path, error);
  if (!file.is_open()) {
    error = fmt::format("can't open '{}': {}", path, error);
    return false;
  }
  if (!file.read_all(out, max_size, error)) {
    error = fmt::format("can't read '{}': {}", path, error);
    return false;
  }
  return true;
}

}  // namespace bncore
