#pragma once
// Running risky work (the C parser reading untrusted headers) in a child process: a header that
// makes the parser hang (an #include of an endless device), exhaust memory or crash ends the child,
// not the host. The work's text result comes back through a pipe.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace bncore {

struct IsolatedLimits {
  std::chrono::milliseconds time{std::chrono::seconds(120)};
  uint64_t memory = uint64_t{2} << 30;  // bytes of data the child may allocate
};

// True with the work's output, or false with `error` saying why the child gave none.
bool run_isolated(const std::function<std::string()>& work, const IsolatedLimits& limits, std::string& output,
                  std::string& error);

}  // namespace bncore
