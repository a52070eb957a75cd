#include "atomic_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "tool_log.h"

namespace tools {
namespace {

// One file on its way to its final name. Every name is taken relative to the folder's descriptor,
// so the temporary's path is never longer than the target's folder allows.
class PendingFile {
public:
  explicit PendingFile(const std::string& target) : target_(target) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (!temp_.empty()) unlinkat(folder_, temp_.c_str(), 0);
    if (folder_ >= 0) close(folder_);
  }

  // Writes `text` to a new temporary beside the target. False with `error_` set on failure.
  bool write(const std::string& text) {
    const std::filesystem::path path(target_);
    name_ = path.filename().string();
    if (name_.empty() || name_ == "." || name_ == "..") return fail(EISDIR);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    folder_ = open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return fail(errno);
    // Renaming over a folder fails: find that out before any target is replaced.
    struct stat existing {};
    if (fstatat(folder_, name_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(existing.st_mode))
      return fail(EISDIR);
    const int fd = create_temporary();
    if (fd < 0) return fail(errno);
    const bool written = write_all(fd, text) && fsync(fd) == 0;
    const int write_error = errno;
    if (close(fd) != 0 && written) return fail(errno);
    return written || fail(write_error);
  }

  // Renames the temporary to the target's name.
  bool commit() {
    if (renameat(folder_, temp_.c_str(), folder_, name_.c_str()) != 0) return fail(errno);
    temp_.clear();
    return true;
  }

  const std::string& target() const { return target_; }
  const std::string& error() const { return error_; }

private:
  bool fail(int error) {
    error_ = std::strerror(error);
    return false;
  }

  // ".zb-" and six random letters, created exclusively; a few tries against names already taken.
  int create_temporary() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<size_t> pick(0, sizeof(kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = ".zb-";
      for (int i = 0; i < 6; ++i) name += kLetters[pick(random)];
      const int fd = openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        temp_ = name;
        return fd;
      }
      if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
  }

  static bool write_all(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) errno = EIO;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  std::string target_;
  std::string name_;
  std::string temp_;
  int folder_ = -1;
  std::string error_;
};

}  // namespace

bool write_files_atomically(const std::vector<FileText>& files) {
  std::vector<std::unique_ptr<PendingFile>> pending;
  for (const FileText& file : files) {
    pending.push_back(std::make_unique<PendingFile>(file.path));
    if (!pending.back()->write(file.text)) {
      log().error("Can't write: {} ({})", file.path, pending.back()->error());
      return false;  // the temporaries are removed with `pending`
    }
  }
  for (const auto& file : pending) {
    if (!file->commit()) {
      log().error("Can't write: {} ({})", file->target(), file->error());
      return false;
    }
  }
  return true;
}

}  // namespace tools
