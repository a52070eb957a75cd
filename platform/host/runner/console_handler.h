#pragma once
// Answers the core's questions on the console: message boxes are printed to standard error, the
// save dialog gets the answer given on the command line or is cancelled.
#include <optional>
#include <string>

#include "binaryninjaapi.h"

namespace bnrun {

class ConsoleHandler : public BinaryNinja::InteractionHandler {
public:
  explicit ConsoleHandler(std::optional<std::string> save_answer) : save_answer_(std::move(save_answer)) {}

  std::optional<std::string> GetSaveFileNameInput(const std::string& prompt, const std::string& ext,
                                                  const std::string& default_name) override;
  BNMessageBoxButtonResult ShowMessageBox(const std::string& title, const std::string& text,
                                          BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) override;

private:
  std::optional<std::string> save_answer_;
};

}  // namespace bnrun
