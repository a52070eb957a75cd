#pragma once
// Files and views: a file metadata object names the file a view was opened from; a view maps the
// file's bytes at addresses. Written bytes are an overlay: the file on disk is never modified.
#include "binaryninjacore/base.h"

BN_BEGIN_DECLS

// File metadata.
BINARYNINJACOREAPI BNFileMetadata* BNCreateFileMetadata(void);
BINARYNINJACOREAPI BNFileMetadata* BNNewFileReference(BNFileMetadata* file);
BINARYNINJACOREAPI void BNFreeFileMetadata(BNFileMetadata* file);
// Closes the file: the views it holds are released by the file (callers may still hold their
// own references).
BINARYNINJACOREAPI void BNCloseFile(BNFileMetadata* file);
// The name the file is known by (a database's path once opened from or saved to one).
BINARYNINJACOREAPI char* BNGetFilename(BNFileMetadata* file);
BINARYNINJACOREAPI void BNSetFilename(BNFileMetadata* file, const char* name);
// The path of the binary the view's bytes come from.
BINARYNINJACOREAPI char* BNGetOriginalFilename(BNFileMetadata* file);
BINARYNINJACOREAPI void BNSetOriginalFilename(BNFileMetadata* file, const char* name);
// The file's view, or null when none is open.
BINARYNINJACOREAPI BNBinaryView* BNGetFileViewOfType(BNFileMetadata* file, const char* type_name);

// Views.
BINARYNINJACOREAPI BNBinaryView* BNNewViewReference(BNBinaryView* view);
BINARYNINJACOREAPI void BNFreeBinaryView(BNBinaryView* view);
BINARYNINJACOREAPI BNFileMetadata* BNGetFileForView(BNBinaryView* view);
// "Raw", "ELF", "PE", "Mach-O", "COFF"; heap copy.
BINARYNINJACOREAPI char* BNGetViewType(BNBinaryView* view);

// A raw view over the bytes of the file at `path` (mapped at address 0), or null when the file
// cannot be read. The file metadata's names are set to `path`.
BINARYNINJACOREAPI BNBinaryView* BNCreateRawViewFromFile(BNFileMetadata* file, const char* path);
// A raw view over bytes in memory, mapped at address 0.
BINARYNINJACOREAPI BNBinaryView* BNCreateRawViewFromData(BNFileMetadata* file, const void* data,
                                                         size_t len);

// Bytes. Reads and writes stop at the first address outside the view's segments; the result is
// the number of bytes transferred. Bytes past a segment's file size read as zero.
BINARYNINJACOREAPI size_t BNReadViewData(BNBinaryView* view, void* dest, uint64_t offset, size_t len);
BINARYNINJACOREAPI size_t BNWriteViewData(BNBinaryView* view, uint64_t offset, const void* data,
                                          size_t len);
BINARYNINJACOREAPI bool BNIsValidOffset(BNBinaryView* view, uint64_t offset);
BINARYNINJACOREAPI bool BNIsOffsetReadable(BNBinaryView* view, uint64_t offset);
BINARYNINJACOREAPI bool BNIsOffsetWritable(BNBinaryView* view, uint64_t offset);
BINARYNINJACOREAPI bool BNIsOffsetExecutable(BNBinaryView* view, uint64_t offset);
BINARYNINJACOREAPI uint64_t BNGetStartOffset(BNBinaryView* view);
BINARYNINJACOREAPI uint64_t BNGetEndOffset(BNBinaryView* view);
// End minus start.
BINARYNINJACOREAPI uint64_t BNGetViewLength(BNBinaryView* view);
BINARYNINJACOREAPI uint64_t BNGetImageBase(BNBinaryView* view);
BINARYNINJACOREAPI uint64_t BNGetEntryPoint(BNBinaryView* view);
BINARYNINJACOREAPI size_t BNGetViewAddressSize(BNBinaryView* view);
BINARYNINJACOREAPI bool BNIsBigEndian(BNBinaryView* view);
// Counted references, or null for a view without one (a raw view).
BINARYNINJACOREAPI BNArchitecture* BNGetDefaultArchitecture(BNBinaryView* view);
BINARYNINJACOREAPI BNPlatform* BNGetDefaultPlatform(BNBinaryView* view);
BINARYNINJACOREAPI void BNSetDefaultArchitecture(BNBinaryView* view, BNArchitecture* arch);
BINARYNINJACOREAPI void BNSetDefaultPlatform(BNBinaryView* view, BNPlatform* platform);

// Segments (flags: 1 execute, 2 write, 4 read, as ELF p_flags).
typedef struct BNSegmentInfo {
  uint64_t start;
  uint64_t length;
  uint64_t data_offset;  // offset in the original file
  uint64_t data_length;  // bytes backed by the file; the rest reads as zero
  uint32_t flags;
} BNSegmentInfo;
BINARYNINJACOREAPI BNSegmentInfo* BNGetSegments(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeSegmentList(BNSegmentInfo* segments);

typedef struct BNSectionInfo {
  char* name;
  uint64_t start;
  uint64_t length;
  uint32_t flags;
} BNSectionInfo;
BINARYNINJACOREAPI BNSectionInfo* BNGetSections(BNBinaryView* view, size_t* count);
BINARYNINJACOREAPI void BNFreeSectionList(BNSectionInfo* sections, size_t count);

BN_END_DECLS
