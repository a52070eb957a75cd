#include "typeparser/regular_file_opens.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "base/regular_file.h"

namespace bncore {

namespace {

#if defined(__x86_64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr uint32_t kAuditArch = 0;  // no filter for other machines
#endif

// The first refused path. Written once by the watching thread, which must not allocate (a parsing
// thread may be stopped in an open while it holds the allocator's lock).
char g_refused[PATH_MAX + 1];
std::atomic<bool> g_has_refused{false};

// A filter that hands open and openat to the watcher. openat2 is refused as unknown, so that its
// callers fall back to openat; calls of the 32-bit x86-64 interface are refused outright.
std::vector<sock_filter> open_filter() {
  enum : uint32_t { kAllow = SECCOMP_RET_ALLOW, kNotify = SECCOMP_RET_USER_NOTIF,
                    kNoSuchCall = SECCOMP_RET_ERRNO | ENOSYS };
  std::vector<sock_filter> f;
  auto load = [&](uint32_t offset) { f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset)); };
  auto ret = [&](uint32_t action) { f.push_back(BPF_STMT(BPF_RET | BPF_K, action)); };
  // "when the value equals `value` return `action`", as a test skipping one return.
  auto on = [&](uint32_t test, uint32_t value, uint32_t action) {
    f.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, value, 0, 1));
    ret(action);
  };
  load(offsetof(seccomp_data, arch));
  f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0));
  ret(kAllow);
  load(offsetof(seccomp_data, nr));
#if defined(__x86_64__)
  on(BPF_JGE, 0x40000000, kNoSuchCall);
#endif
  on(BPF_JEQ, __NR_openat, kNotify);
#ifdef __NR_open
  on(BPF_JEQ, __NR_open, kNotify);
#endif
  on(BPF_JEQ, 437 /* openat2 */, kNoSuchCall);
  ret(kAllow);
  return f;
}

// The NUL-terminated path at `address` of this process, read without trusting the address.
bool read_path(uint64_t address, char* out, size_t size) {
  constexpr uint64_t kPage = 4096;
  size_t done = 0;
  while (done + 1 < size) {
    const uint64_t at = address + done;
    size_t chunk = static_cast<size_t>(kPage - at % kPage);
    if (chunk > size - 1 - done) chunk = size - 1 - done;
    iovec local{out + done, chunk};
    iovec remote{reinterpret_cast<void*>(at), chunk};
    const ssize_t n = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (n <= 0) return false;
    if (std::memchr(out + done, 0, static_cast<size_t>(n))) return true;
    done += static_cast<size_t>(n);
  }
  return false;
}

// Performs the open the notification asks for; the result is the call's return value.
void answer(int listener, const seccomp_notif& request) {
  const auto& args = request.data.args;
  const bool at = request.data.nr == __NR_openat;
  const int dir = at ? static_cast<int>(args[0]) : AT_FDCWD;
  const uint64_t path_address = at ? args[1] : args[0];
  const int flags = static_cast<int>(at ? args[2] : args[1]);
  const auto mode = static_cast<mode_t>(at ? args[3] : args[2]);

  seccomp_notif_resp response{};
  response.id = request.id;
  int fd = -1;
  char path[PATH_MAX + 1];
  bool not_regular = false;
  if (!read_path(path_address, path, sizeof path)) {
    response.error = -EFAULT;
  } else if ((fd = open_regular(dir, path, flags, mode, true, &not_regular)) < 0) {
    response.error = -errno;
    if (not_regular && !g_has_refused.load(std::memory_order_relaxed)) {
      std::memcpy(g_refused, path, std::strlen(path) + 1);
      g_has_refused.store(true, std::memory_order_release);
    }
  } else {
    response.val = fd;
  }
  // The caller may have gone (a signal ended its call): the descriptor is then nobody's.
  if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0 && fd >= 0) ::close(fd);
}

void watch(std::future<int> listener_ready) {
  const int listener = listener_ready.get();
  if (listener < 0) return;
  for (;;) {
    seccomp_notif request{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
      if (errno == EINTR || errno == ENOENT) continue;
      return;
    }
    answer(listener, request);
  }
}

int install_filter() {
  if (kAuditArch == 0) return -1;
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  std::vector<sock_filter> filter = open_filter();
  sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
  return static_cast<int>(
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

}  // namespace

bool open_only_regular_files() {
  // The watcher starts first: a thread started after the filter would have its own opens
  // handed to itself.
  std::promise<int> listener;
  std::thread(watch, listener.get_future()).detach();
  const int fd = install_filter();
  listener.set_value(fd);
  return fd >= 0;
}

std::string refused_open() {
  return g_has_refused.load(std::memory_order_acquire) ? std::string(g_refused) : std::string();
}

}  // namespace bncore
