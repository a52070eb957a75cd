#pragma once
// Which executable format lies behind a view, judged from the view's original file on disk.
#include "binaryninjaapi.h"

namespace binaryninja {

// 0 unknown, 1 ELF, 2 PE, 3 Mach-O (thin or fat), 4 COFF object, 5 dyld shared cache.
// Probes the original file afresh on every call; never logs.
int get_file_format(BinaryNinja::BinaryView& view);

}  // namespace binaryninja
