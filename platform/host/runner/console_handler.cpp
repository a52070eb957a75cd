#include "console_handler.h"

#include <cstdio>

namespace bnrun {
namespace {

void print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

const char* icon_name(BNMessageBoxIcon icon) {
  switch (icon) {
    case QuestionIcon: return "question";
    case WarningIcon: return "warning";
    case ErrorIcon: return "error";
    default: return "info";
  }
}

}  // namespace

std::optional<std::string> ConsoleHandler::GetSaveFileNameInput(const std::string& prompt, const std::string&,
                                                                const std::string&) {
  print("[save dialog] " + prompt + ": " + (save_answer_ ? *save_answer_ : std::string("(cancelled)")));
  return save_answer_;
}

BNMessageBoxButtonResult ConsoleHandler::ShowMessageBox(const std::string& title, const std::string& text,
                                                        BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) {
  print(std::string("[message box, ") + icon_name(icon) + "] " + title + ": " + text);
  // Nobody can answer: take the choice that changes nothing.
  switch (buttons) {
    case YesNoButtonSet: return NoButton;
    case YesNoCancelButtonSet: return CancelButton;
    default: return OKButton;
  }
}

}  // namespace bnrun
