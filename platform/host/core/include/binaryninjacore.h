#pragma once
// The host core's C interface. Every object is an opaque handle with a counted reference
// (BNNew...Reference / BNFree...); strings and lists handed out by the core are heap copies that
// the caller releases with the matching free function. Nothing is thrown across this interface.
#include "binaryninjacore/base.h"
#include "binaryninjacore/names.h"
#include "binaryninjacore/log.h"
#include "binaryninjacore/settings.h"
#include "binaryninjacore/plugins.h"
#include "binaryninjacore/interaction.h"
#include "binaryninjacore/architecture.h"
#include "binaryninjacore/fileview.h"
#include "binaryninjacore/types.h"
#include "binaryninjacore/symbols.h"
#include "binaryninjacore/datavars.h"
#include "binaryninjacore/tags.h"
#include "binaryninjacore/loader.h"
#include "binaryninjacore/functions.h"
#include "binaryninjacore/disassembly.h"
#include "binaryninjacore/typeparser.h"
#include "binaryninjacore/typelibrary.h"
#include "binaryninjacore/database.h"
#include "binaryninjacore/database_probe.h"
#include "binaryninjacore/original_file.h"
