#pragma once
// Counts the messages at error level and above that reach the host log while it is alive: a
// command that logged an error has failed, whatever the command itself reported.
#include <atomic>
#include <string>

#include "binaryninjaapi.h"

namespace bnrun {

class ErrorWatch : public BinaryNinja::LogListener {
public:
  ErrorWatch() { RegisterLogListener(this); }
  ~ErrorWatch() override { UnregisterLogListener(this); }
  ErrorWatch(const ErrorWatch&) = delete;
  ErrorWatch& operator=(const ErrorWatch&) = delete;

  void OnLogMessage(size_t, BNLogLevel, const std::string&, const std::string&) override { ++errors_; }
  BNLogLevel GetLogLevel() override { return ErrorLog; }

  size_t errors() const { return errors_.load(); }

private:
  std::atomic<size_t> errors_{0};
};

}  // namespace bnrun
