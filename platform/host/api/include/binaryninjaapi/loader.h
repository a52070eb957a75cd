#pragma once
#include "binaryninjaapi/refcount.h"

namespace BinaryNinja {}  // namespace BinaryNinja
