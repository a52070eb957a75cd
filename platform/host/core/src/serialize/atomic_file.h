#pragma once
// Writing files so that readers only ever see the old content or the complete new one: the data
// goes to a temporary file in the target's directory, which is renamed over the target at the end.
#include <string>
#include <string_view>

namespace bncore {

// A temporary file created (empty, owner-only) beside `target`. Removed on destruction unless
// committed. A target in a directory that does not exist gives a failed temporary (ok() false).
class TempFileBeside {
public:
  explicit TempFileBeside(const std::string& target);
  TempFileBeside(const TempFileBeside&) = delete;
  TempFileBeside& operator=(const TempFileBeside&) = delete;
  ~TempFileBeside();

  bool ok() const { return !path_.empty(); }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }
  // Flushes the temporary to disk and renames it over the target.
  bool commit(std::string& error);

private:
  std::string target_;
  std::string path_;
  std::string error_;
  bool committed_ = false;
};

// Writes `bytes` to `target` through a temporary beside it.
bool write_file_atomically(const std::string& target, std::string_view bytes, std::string& error);

// Reads a whole file; false with `error` when it cannot be read or is larger than `max_size`.
bool read_whole_file(const std::string& path, std::string& out, size_t max_size, std::string& error);

}  // namespace bncore
