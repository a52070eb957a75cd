#pragma once
// Questions to the user (answered headlessly when no interaction handler is installed).
#include <optional>
#include <string>

#include "binaryninjacore.h"

namespace BinaryNinja {

// The chosen path, or nothing when the dialog was cancelled.
std::optional<std::string> GetSaveFileNameInput(const std::string& prompt, const std::string& ext = "",
                                                const std::string& default_name = "");
BNMessageBoxButtonResult ShowMessageBox(const std::string& title, const std::string& text,
                                        BNMessageBoxButtonSet buttons = OKButtonSet,
                                        BNMessageBoxIcon icon = InformationIcon);

// A user interface for the core's questions. Install one at a time; it must stay alive while
// installed.
class InteractionHandler {
public:
  virtual ~InteractionHandler() = default;
  virtual std::optional<std::string> GetSaveFileNameInput(const std::string& prompt, const std::string& ext,
                                                          const std::string& default_name) = 0;
  virtual BNMessageBoxButtonResult ShowMessageBox(const std::string& title, const std::string& text,
                                                  BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon) = 0;
};

void RegisterInteractionHandler(InteractionHandler* handler);  // null removes the handler

}  // namespace BinaryNinja
