#include "typeparser/isolated.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace bncore {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

bool write_all(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

[[noreturn]] void child_main(int fd, const std::function<std::string()>& work, const IsolatedLimits& limits) {
  // The address sanitizer's shadow memory does not fit under a data limit.
  if (!kSanitized) {
    rlimit data{limits.memory, limits.memory};
    ::setrlimit(RLIMIT_DATA, &data);
  }
  // The parser's own crash reports would only repeat what the parent reports.
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null >= 0) ::dup2(null, STDERR_FILENO);
  std::string out;
  try {
    out = work();
  } catch (...) {
    ::_exit(3);
  }
  ::_exit(write_all(fd, out) ? 0 : 4);
}

}  // namespace

bool run_isolated(const std::function<std::string()>& work, const IsolatedLimits& limits, std::string& output,
                  std::string& error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = fmt::format("can't start the parser process: {}", std::strerror(errno));
    return false;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    error = fmt::format("can't start the parser process: {}", std::strerror(errno));
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (child == 0) {
    ::close(fds[0]);
    child_main(fds[1], work, limits);
  }
  ::close(fds[1]);

  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  bool timed_out = false;
  output.clear();
  char buf[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  if (timed_out) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    error = fmt::format("the C parser did not finish within {} seconds", limits.time.count() / 1000);
    return false;
  }
  if (WIFSIGNALED(status)) {
    error = fmt::format("the C parser stopped abnormally (signal {}), perhaps out of memory", WTERMSIG(status));
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = fmt::format("the C parser failed (exit status {})", WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    return false;
  }
  return true;
}

}  // namespace bncore
