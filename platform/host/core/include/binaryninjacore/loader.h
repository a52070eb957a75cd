#pragma once
// Opening files as views, and the relocations the loaders applied.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// Progress of a load: return false to cancel. May be null.
typedef bool (*BNProgressFunction)(void* ctxt, size_t progress, size_t total);

// Opens the file at `path` as a view: ELF, PE, Mach-O (thin, or one slice of a fat file), COFF
// object, a database, else a raw view. `options` is a JSON object text ("{}" or null for none);
// "loader.arch" (or "loader.architecture") names the slice of a fat Mach-O file by architecture
// ("x86_64", "aarch64", ...). With `update_analysis` the initial analysis runs before the view is
// returned. Returns a counted view, or null with a message in the host log when the file cannot
// be read or the options are not a JSON object. The file metadata's file name and original file
// name are set to `path`.
BINARYNINJACOREAPI BNBinaryView* BNLoadFilename(const char* path, bool update_analysis,
                                                const char* options, BNProgressFunction progress,
                                                void* progress_ctxt);

typedef struct BNRelocationInfo {
  uint64_t address;   // view address of the relocated slot
  uint64_t size;      // bytes written
  uint32_t type;      // the file format's relocation type number
  char* symbolName;   // heap string; empty for a relocation without a symbol
  uint64_t target;    // the value written
  int64_t addend;
} BNRelocationInfo;

// The relocations applied at exactly `address`, in the order they were recorded.
BINARYNINJACOREAPI BNRelocationInfo* BNGetRelocationsAt(BNBinaryView* view, uint64_t address,
                                                        size_t* count);
// Every relocation the view carries, by address.
BINARYNINJACOREAPI BNRelocationInfo* BNGetRelocations(BNBinaryView* view, size_t* count);
// Records a relocation (loaders, databases, analyses that applied one); the view's bytes are not touched.
BINARYNINJACOREAPI void BNDefineRelocation(BNBinaryView* view, const BNRelocationInfo* info);
BINARYNINJACOREAPI void BNFreeRelocationList(BNRelocationInfo* relocations, size_t count);

BN_END_DECLS
