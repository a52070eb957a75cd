#pragma once
// Host settings that come from the environment of the process.
//   BN_USER_DIRECTORY     the user directory (default: $HOME/.binaryninja); read on every call
//   BN_INSTALL_DIRECTORY  the install directory (default: the directory of the core library);
//                         read on every call
//   BN_UI_ENABLED         "1" turns the UI-enabled flag on; read once when the core starts
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// Heap strings (BNFreeString); empty when no directory can be determined.
BINARYNINJACOREAPI char* BNGetUserDirectory(void);
BINARYNINJACOREAPI char* BNGetInstallDirectory(void);

// Whether a user interface is attached to the core: plug-ins' loggers write into the host log
// only then.
BINARYNINJACOREAPI bool BNIsUIEnabled(void);
BINARYNINJACOREAPI void BNSetUIEnabled(bool enabled);

BN_END_DECLS
