#pragma once
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

BN_END_DECLS
