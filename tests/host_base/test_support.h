#pragma once
// Helpers of the host tests: temporary directories, a recording log listener, child processes.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace zbtest {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "zb-host-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

private:
  fs::path path_;
};

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct LogRecord {
  size_t session;
  BNLogLevel level;
  std::string text;
  std::string logger;
};

// Records every host log message while alive.
class RecordingListener : public BinaryNinja::LogListener {
public:
  RecordingListener() { RegisterLogListener(this); }
  ~RecordingListener() override { UnregisterLogListener(this); }

  void OnLogMessage(size_t session, BNLogLevel level, const std::string& text, const std::string& logger) override {
    std::lock_guard g(lock_);
    records_.push_back({session, level, text, logger});
  }

  std::vector<LogRecord> records() const {
    std::lock_guard g(lock_);
    return records_;
  }
  // Messages whose text contains `part`.
  std::vector<LogRecord> containing(const std::string& part) const {
    std::vector<LogRecord> out;
    for (const auto& r : records())
      if (r.text.find(part) != std::string::npos) out.push_back(r);
    return out;
  }

private:
  mutable std::mutex lock_;
  std::vector<LogRecord> records_;
};

struct ProcessResult {
  int exit_code = -1;  // -1: did not exit normally (crashed)
  std::string out;
  std::string err;
};

// Runs `argv` with extra environment variables (an empty value removes the variable), capturing
// standard output and standard error.
inline ProcessResult run_process(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& env = {}) {
  TempDir io;
  fs::path out_path = io / "out", err_path = io / "err";
  pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    for (const auto& [name, value] : env) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult r;
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = read_file(out_path);
  r.err = read_file(err_path);
  return r;
}

}  // namespace zbtest
