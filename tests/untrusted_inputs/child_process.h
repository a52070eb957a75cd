#pragma once
// Child processes for tests of inputs that could make a program wait or grow without end: every
// child runs under a deadline (then it is killed, so a regression fails the test instead of hanging
// it) and, where asked, under a limit of memory.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace untrusted_test {

struct ChildResult {
  int exit_code = -1;  // -1: killed or crashed
  bool timed_out = false;
  std::string out;
  std::string err;
};

struct ChildOptions {
  std::map<std::string, std::string> env;  // an empty value removes the variable
  std::chrono::seconds deadline{60};
  // Bytes of data (heap and private mappings) the child may hold; 0 leaves it unlimited. Builds
  // with the address sanitizer ignore it: its shadow memory alone is larger.
  uint64_t data_limit = 0;
  int stdin_fd = -1;  // the child's standard input; /dev/null when -1
};

// Runs the program `argv[0]` with `argv`.
ChildResult run_program(const std::vector<std::string>& argv, const ChildOptions& options = {});

// Runs `work` in a forked copy of this process whose whole address space may grow by at most
// `address_space_growth` bytes over what it has when forked; the exit code is what `work`
// returns. Without the limit (sanitizer builds) it still runs, unlimited.
ChildResult run_forked(const std::function<int()>& work, uint64_t address_space_growth,
                       std::chrono::seconds deadline = std::chrono::seconds(60));

// True when this build runs under the address sanitizer, where memory limits cannot apply.
bool sanitized_build();

}  // namespace untrusted_test
