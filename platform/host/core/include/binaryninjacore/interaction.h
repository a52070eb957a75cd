#pragma once
// Questions to the user. They go to the installed interaction handler; without one the core
// answers headlessly: the save dialog gives the configured answer or cancels, and a message box is
// written to the host log and answered with OK / No / Cancel (the answer that changes nothing).
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

typedef enum BNMessageBoxButtonSet {
  OKButtonSet = 0,
  YesNoButtonSet = 1,
  YesNoCancelButtonSet = 2,
} BNMessageBoxButtonSet;

typedef enum BNMessageBoxIcon {
  InformationIcon = 0,
  QuestionIcon = 1,
  WarningIcon = 2,
  ErrorIcon = 3,
} BNMessageBoxIcon;

typedef enum BNMessageBoxButtonResult {
  NoButton = 0,
  YesButton = 1,
  OKButton = 2,
  CancelButton = 3,
} BNMessageBoxButtonResult;

typedef struct BNInteractionHandlerCallbacks {
  void* context;
  // True with *result set to a string from BNAllocString when the user chose a path.
  bool (*get_save_file_name_input)(void* context, char** result, const char* prompt,
                                   const char* ext, const char* default_name);
  BNMessageBoxButtonResult (*show_message_box)(void* context, const char* title, const char* text,
                                               BNMessageBoxButtonSet buttons, BNMessageBoxIcon icon);
} BNInteractionHandlerCallbacks;

// Installs a handler (copied; a null callback falls back to the headless answer); null removes it.
BINARYNINJACOREAPI void BNRegisterInteractionHandler(const BNInteractionHandlerCallbacks* callbacks);

// The headless answer of the save dialog; null or empty: cancel.
BINARYNINJACOREAPI void BNSetSaveFileNameAnswer(const char* path);

// True with *result set to a heap string (BNFreeString) when a path was chosen; false when the
// dialog was cancelled (*result is then null).
BINARYNINJACOREAPI bool BNGetSaveFileNameInput(char** result, const char* prompt, const char* ext,
                                               const char* default_name);
BINARYNINJACOREAPI BNMessageBoxButtonResult BNShowMessageBox(const char* title, const char* text,
                                                             BNMessageBoxButtonSet buttons,
                                                             BNMessageBoxIcon icon);

BN_END_DECLS
