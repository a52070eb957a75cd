// Questions to the user: through the installed handler, or answered headlessly.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore/interaction.h"
#include "log/log.h"

namespace bncore {
namespace {

struct InteractionState {
  std::mutex lock;
  std::optional<BNInteractionHandlerCallbacks> handler;
  std::string save_answer;
};

InteractionState& state() {
  static InteractionState* s = new InteractionState();
  return *s;
}

std::optional<BNInteractionHandlerCallbacks> current_handler() {
  std::lock_guard g(state().lock);
  return state().handler;
}

BNLogLevel level_of(BNMessageBoxIcon icon) {
  switch (icon) {
    case WarningIcon: return WarningLog;
    case ErrorIcon: return ErrorLog;
    default: return InfoLog;
  }
}

BNMessageBoxButtonResult headless_answer(BNMessageBoxButtonSet buttons) {
  switch (buttons) {
    case YesNoButtonSet: return NoButton;
    case YesNoCancelButtonSet: return CancelButton;
    default: return OKButton;
  }
}

bool headless_save_name(char** result) {
  std::string answer;
  {
    std::lock_guard g(state().lock);
    answer = state().save_answer;
  }
  if (answer.empty()) return false;
  *result = alloc_string(answer);
  return true;
}

}  // namespace
}  // namespace bncore

using namespace bncore;

extern "C" {

void BNRegisterInteractionHandler(const BNInteractionHandlerCallbacks* callbacks) {
  std::lock_guard g(state().lock);
  if (callbacks)
    state().handler = *callbacks;
  else
    state().handler.reset();
}

void BNSetSaveFileNameAnswer(const char* path) {
  BN_GUARD(
      [&] {
        std::lock_guard g(state().lock);
        state().save_answer = from_c(path);
        return 0;
      }(),
      0);
}

bool BNGetSaveFileNameInput(char** result, const char* prompt, const char* ext, const char* default_name) {
  if (!result) return false;
  *result = nullptr;
  return BN_GUARD(
      [&] {
        auto handler = current_handler();
        if (handler && handler->get_save_file_name_input) {
          char* answer = nullptr;
          bool chosen = handler->get_save_file_name_input(handler->context, &answer, prompt ? prompt : "",
                                                          ext ? ext : "", default_name ? default_name : "");
          if (!chosen || !answer) {
            BNFreeString(answer);
            return false;
          }
          *result = answer;
          return true;
        }
        return headless_save_name(result);
      }(),
      false);
}

BNMessageBoxButtonResult BNShowMessageBox(const char* title, const char* text, BNMessageBoxButtonSet buttons,
                                          BNMessageBoxIcon icon) {
  return BN_GUARD(
      [&] {
        auto handler = current_handler();
        if (handler && handler->show_message_box)
          return handler->show_message_box(handler->context, title ? title : "", text ? text : "", buttons, icon);
        BNLogLevel level = level_of(icon);
        // Nobody would see an informational box in a core without listeners: show it anyway.
        if (level < WarningLog && !has_log_listeners())
          std::fprintf(stderr, "[message box] %s: %s\n", from_c(title).c_str(), from_c(text).c_str());
        write_log(level, "{}: {}", from_c(title), from_c(text));
        return headless_answer(buttons);
      }(),
      CancelButton);
}

}  // extern "C"
