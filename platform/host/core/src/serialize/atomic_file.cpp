#include "serialize/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include <fmt/format.h>

#include "base/path_limit.h"
#include "base/regular_file.h"

namespace bncore {

namespace {

// The path of a temporary beside `target` in `dir`: "DIR/.NAME.tmp-XXXXXX" (mkstemp fills the
// Xs), with NAME cut short where the whole would pass the folder's longest file name or the
// system's longest path, so that a target the system takes gets a temporary too (unless its own
// name is shorter than the suffix and its path already at the limit). Empty with `error` when no
// temporary fits.
std::string temporary_path(const std::filesystem::path& target, const std::filesystem::path& dir,
                           std::string& error) {
  constexpr std::string_view kSuffix = ".tmp-XXXXXX";
  const std::string name = target.filename().string();
  const long name_limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  const size_t longest_name = name_limit > 0 ? static_cast<size_t>(name_limit) : NAME_MAX;
  std::error_code ec;
  const size_t dir_length = std::filesystem::absolute(dir, ec).native().size() + 1;  // with the slash
  const size_t fixed = dir_length + 1 + kSuffix.size();                                // and the dot
  if (auto problem = absolute_path_problem(dir_length + name.size())) {
    error = *problem;
    return {};
  }
  if (fixed >= PATH_MAX || longest_name < kSuffix.size() + 1) {
    error = fmt::format("a file in '{}' would have a path of more than the system's limit of {} bytes", dir.string(),
                        PATH_MAX - 1);
    return {};
  }
  size_t keep = std::min({name.size(), longest_name - kSuffix.size() - 1, PATH_MAX - 1 - fixed});
  // Never cut a UTF-8 character in two.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xc0) == 0x80) --keep;
  return (dir / ("." + name.substr(0, keep) + std::string(kSuffix))).string();
}

}  // namespace

TempFileBeside::TempFileBeside(const std::string& target) : target_(target) {
  namespace fs = std::filesystem;
  if (target.empty()) {
    error_ = "no file name";
    return;
  }
  const fs::path t(target);
  fs::path dir = t.parent_path();
  if (dir.empty()) dir = ".";
  const std::string pattern = temporary_path(t, dir, error_);
  if (pattern.empty()) return;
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
