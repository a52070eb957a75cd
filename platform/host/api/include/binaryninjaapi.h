#pragma once
// The host's C++ API library: thin classes over the core's C interface, held through counted
// references (Ref<T>). Compiled into each deliverable as a static library.
#include "binaryninjacore.h"

#include "binaryninjaapi/refcount.h"
#include "binaryninjaapi/confidence.h"
#include "binaryninjaapi/names.h"
#include "binaryninjaapi/logger.h"
#include "binaryninjaapi/settings.h"
#include "binaryninjaapi/architecture.h"
#include "binaryninjaapi/types.h"
#include "binaryninjaapi/symbols.h"
#include "binaryninjaapi/tags.h"
#include "binaryninjaapi/typelibrary.h"
#include "binaryninjaapi/function.h"
#include "binaryninjaapi/binaryview.h"
#include "binaryninjaapi/plugins.h"
#include "binaryninjaapi/interaction.h"
#include "binaryninjaapi/loader.h"
#include "binaryninjaapi/disassembly.h"
#include "binaryninjaapi/database.h"
