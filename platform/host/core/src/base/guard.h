#pragma once
// Keeps exceptions from crossing the C interface: an exception thrown by `fn` is reported to the
// host log and `fallback` is returned instead.
#include <exception>
#include <string_view>
#include <type_traits>

namespace bncore {

// Writes "<where>: <what>" to the host log at error level.
void report_exception(std::string_view where, const std::exception* e) noexcept;

template <typename F, typename R = std::invoke_result_t<F&>>
R guard(std::string_view where, F&& fn, std::type_identity_t<R> fallback) noexcept {
  try {
    return fn();
  } catch (const std::exception& e) {
    report_exception(where, &e);
  } catch (...) {
    report_exception(where, nullptr);
  }
  return fallback;
}

}  // namespace bncore

#define BN_GUARD(expr, fallback) ::bncore::guard(__func__, [&]() { return expr; }, fallback)
