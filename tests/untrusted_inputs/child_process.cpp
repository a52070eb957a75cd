#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace untrusted_test {

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits for `pid` until `deadline`; kills it when the deadline passes.
void wait_for(pid_t pid, std::chrono::seconds deadline, ChildResult& result) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  for (;;) {
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return;
    if (std::chrono::steady_clock::now() >= end) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OutputFiles {
public:
  OutputFiles() {
    std::string pattern = (fs::temp_directory_path() / "zb-child-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
  }
  ~OutputFiles() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path out() const { return dir_ / "out"; }
  fs::path err() const { return dir_ / "err"; }
  // In the child: standard output and error into the files.
  void redirect() const {
    const int o = ::open(out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0) ::_exit(127);
    ::dup2(o, 1);
    ::dup2(e, 2);
  }
  void collect(ChildResult& result) const {
    result.out = read_text(out());
    result.err = read_text(err());
  }

private:
  fs::path dir_;
};

// Bytes of address space this process holds now.
uint64_t address_space_now() {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

ChildResult run_program(const std::vector<std::string>& argv, const ChildOptions& options) {
  OutputFiles files;
  ChildResult result;
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    for (const auto& [name, value] : options.env) {
      if (value.empty())
        ::unsetenv(name.c_str());
      else
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    const int in = options.stdin_fd >= 0 ? options.stdin_fd : ::open("/dev/null", O_RDONLY);
    if (in < 0) ::_exit(127);
    ::dup2(in, 0);
    files.redirect();
    if (options.data_limit && !sanitized_build()) {
      const rlimit limit{options.data_limit, options.data_limit};
      ::setrlimit(RLIMIT_DATA, &limit);
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  wait_for(pid, options.deadline, result);
  files.collect(result);
  return result;
}

ChildResult run_forked(const std::function<int()>& work, uint64_t address_space_growth,
                       std::chrono::seconds deadline) {
  OutputFiles files;
  ChildResult result;
  const pid_t pid = ::fork();
  if (pid < 0) return result;
  if (pid == 0) {
    files.redirect();
    if (!sanitized_build()) {
      const uint64_t cap = address_space_now() + address_space_growth;
      const rlimit limit{cap, cap};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::_exit(work());
  }
  wait_for(pid, deadline, result);
  files.collect(result);
  return result;
}

}  // namespace untrusted_test
