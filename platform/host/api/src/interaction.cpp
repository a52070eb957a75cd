#include "binaryninjaapi/interaction.h"

namespace BinaryNinja {

std::optional<std::string> GetSaveFileNameInput(const std::string& prompt, const std::string& ext,
                                                const std::string& default_name) {
  char* result = nullptr;
  if (!BNGetSaveFileNameInput(&result, prompt.c_str(), ext.c_str(), default_name.c_str())) return std::nullopt;
  std::string path = result ? result : "";
  BNFreeString(result);
  return path;
}

BNMessageBoxButtonResult ShowMessageBox(const std::string& title, const std::string& text,
                                        BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) {
  return BNShowMessageBox(title.c_str(), text.c_str(), buttons, icon);
}

namespace {

// Exceptions must not cross back into the core: a failing handler answers "cancel".
bool handler_save(void* context, char** result, const char* prompt, const char* ext, const char* name) {
  try {
    auto path = static_cast<InteractionHandler*>(context)->GetSaveFileNameInput(prompt, ext, name);
    if (!path) return false;
    *result = BNAllocString(path->c_str());
    return *result != nullptr;
  } catch (...) {
    return false;
  }
}

BNMessageBoxButtonResult handler_box(void* context, const char* title, const char* text,
                                     BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) {
  try {
    return static_cast<InteractionHandler*>(context)->ShowMessageBox(title, text, buttons, icon);
  } catch (...) {
    return CancelButton;
  }
}

}  // namespace

void RegisterInteractionHandler(InteractionHandler* handler) {
  if (!handler) {
    BNRegisterInteractionHandler(nullptr);
    return;
  }
  BNInteractionHandlerCallbacks callbacks{handler, handler_save, handler_box};
  BNRegisterInteractionHandler(&callbacks);
}

}  // namespace BinaryNinja
