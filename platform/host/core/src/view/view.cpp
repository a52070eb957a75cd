#include "view/view.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "base/guard.h"
#include "base/strings.h"
#include "binaryninjacore.h"
#include "functions/view_functions.h"
#include "symbols/view_symbols.h"
#include "typelib/view_typelibs.h"
#include "types/view_types.h"

BNFileMetadata::~BNFileMetadata() {
  if (view) view->release();
}

void BNFileMetadata::hold_view(BNBinaryView* v) {
  if (v) v->add_ref();
  if (view) view->release();
  view = v;
}

BNBinaryView::BNBinaryView(bncore::Rc<BNFileMetadata> f)
    : file(std::move(f)),
      types(std::make_unique<bncore::ViewTypes>()),
      symbols(std::make_unique<bncore::ViewSymbols>()),
      functions(std::make_unique<bncore::ViewFunctions>()),
      type_libraries(std::make_unique<bncore::ViewTypeLibraries>()) {}

BNBinaryView::~BNBinaryView() = default;

namespace bncore {

Rc<BNBinaryView> make_raw_view(Rc<BNFileMetadata> file, std::shared_ptr<const std::vector<uint8_t>> bytes) {
  auto view = make<BNBinaryView>(file);
  view->view_type = "Raw";
  Segment all;
  all.start = 0;
  all.length = bytes->size();
  all.data_offset = 0;
  all.data_length = bytes->size();
  all.flags = 4 | 2;
  view->memory.set_file(std::move(bytes));
  view->memory.add_segment(all);
  return view;
}

}  // namespace bncore

using namespace bncore;

extern "C" {

BNFileMetadata* BNCreateFileMetadata(void) { return BN_GUARD(new BNFileMetadata(), nullptr); }
BNFileMetadata* BNNewFileReference(BNFileMetadata* file) {
  if (file) file->add_ref();
  return file;
}
void BNFreeFileMetadata(BNFileMetadata* file) {
  if (file) file->release();
}
void BNCloseFile(BNFileMetadata* file) {
  if (!file) return;
  file->closed = true;
  file->hold_view(nullptr);
}
char* BNGetFilename(BNFileMetadata* file) { return alloc_string(file ? file->filename : ""); }
void BNSetFilename(BNFileMetadata* file, const char* name) {
  if (file) file->filename = from_c(name);
}
char* BNGetOriginalFilename(BNFileMetadata* file) {
  return alloc_string(file ? file->original_filename : "");
}
void BNSetOriginalFilename(BNFileMetadata* file, const char* name) {
  if (file) file->original_filename = from_c(name);
}
BNBinaryView* BNGetFileViewOfType(BNFileMetadata* file, const char* type_name) {
  if (!file || !file->view) return nullptr;
  if (type_name && *type_name && file->view->view_type != type_name) return nullptr;
  file->view->add_ref();
  return file->view;
}

BNBinaryView* BNNewViewReference(BNBinaryView* view) {
  if (view) view->add_ref();
  return view;
}
void BNFreeBinaryView(BNBinaryView* view) {
  if (view) view->release();
}
BNFileMetadata* BNGetFileForView(BNBinaryView* view) { return view ? view->file.share() : nullptr; }
char* BNGetViewType(BNBinaryView* view) { return alloc_string(view ? view->view_type : ""); }

BNBinaryView* BNCreateRawViewFromFile(BNFileMetadata* file, const char* path) {
  return BN_GUARD(
      [&]() -> BNBinaryView* {
        if (!file || !path) return nullptr;
        std::ifstream in(path, std::ios::binary);
        if (!in) return nullptr;
        auto bytes = std::make_shared<std::vector<uint8_t>>(std::istreambuf_iterator<char>(in),
                                                            std::istreambuf_iterator<char>());
        if (in.bad()) return nullptr;
        file->filename = path;
        file->original_filename = path;
        auto view = make_raw_view(Rc<BNFileMetadata>::retain(file), std::move(bytes));
        file->hold_view(view.get());
        return view.leak();
      }(),
      nullptr);
}

BNBinaryView* BNCreateRawViewFromData(BNFileMetadata* file, const void* data, size_t len) {
  return BN_GUARD(
      [&]() -> BNBinaryView* {
        if (!file) return nullptr;
        const auto* p = static_cast<const uint8_t*>(data);
        auto bytes = std::make_shared<std::vector<uint8_t>>(p, p + (p ? len : 0));
        auto view = make_raw_view(Rc<BNFileMetadata>::retain(file), std::move(bytes));
        file->hold_view(view.get());
        return view.leak();
      }(),
      nullptr);
}

size_t BNReadViewData(BNBinaryView* view, void* dest, uint64_t offset, size_t len) {
  if (!view || !dest) return 0;
  ViewLock lock(view->lock);
  return view->memory.read(offset, dest, len);
}
size_t BNWriteViewData(BNBinaryView* view, uint64_t offset, const void* data, size_t len) {
  if (!view || !data) return 0;
  ViewLock lock(view->lock);
  return BN_GUARD(view->memory.write(offset, data, len), size_t{0});
}
bool BNIsValidOffset(BNBinaryView* view, uint64_t offset) {
  if (!view) return false;
  ViewLock lock(view->lock);
  return view->memory.is_valid(offset);
}
static bool segment_has(BNBinaryView* view, uint64_t offset, uint32_t flag) {
  if (!view) return false;
  ViewLock lock(view->lock);
  const Segment* s = view->memory.segment_at(offset);
  return s && (s->flags & flag);
}
bool BNIsOffsetReadable(BNBinaryView* view, uint64_t offset) { return segment_has(view, offset, 4); }
bool BNIsOffsetWritable(BNBinaryView* view, uint64_t offset) { return segment_has(view, offset, 2); }
bool BNIsOffsetExecutable(BNBinaryView* view, uint64_t offset) { return segment_has(view, offset, 1); }
uint64_t BNGetStartOffset(BNBinaryView* view) { return view ? view->memory.start() : 0; }
uint64_t BNGetEndOffset(BNBinaryView* view) { return view ? view->memory.end() : 0; }
uint64_t BNGetViewLength(BNBinaryView* view) {
  return view ? view->memory.end() - view->memory.start() : 0;
}
uint64_t BNGetImageBase(BNBinaryView* view) { return view ? view->image_base : 0; }
uint64_t BNGetEntryPoint(BNBinaryView* view) { return view ? view->entry_point : 0; }
size_t BNGetViewAddressSize(BNBinaryView* view) { return view ? view->address_size : 0; }
bool BNIsBigEndian(BNBinaryView* view) { return view && view->big_endian; }

BNArchitecture* BNGetDefaultArchitecture(BNBinaryView* view) {
  return view ? view->default_arch : nullptr;
}
BNPlatform* BNGetDefaultPlatform(BNBinaryView* view) {
  return view ? view->default_platform : nullptr;
}
void BNSetDefaultArchitecture(BNBinaryView* view, BNArchitecture* arch) {
  if (view) view->default_arch = arch;
}
void BNSetDefaultPlatform(BNBinaryView* view, BNPlatform* platform) {
  if (view) view->default_platform = platform;
}

BNSegmentInfo* BNGetSegments(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  ViewLock lock(view->lock);
  const auto& segs = view->memory.segments();
  auto* out = new BNSegmentInfo[segs.size() + 1];
  for (size_t i = 0; i < segs.size(); ++i)
    out[i] = {segs[i].start, segs[i].length, segs[i].data_offset, segs[i].data_length, segs[i].flags};
  if (count) *count = segs.size();
  return out;
}
void BNFreeSegmentList(BNSegmentInfo* segments) { delete[] segments; }

BNSectionInfo* BNGetSections(BNBinaryView* view, size_t* count) {
  if (count) *count = 0;
  if (!view) return nullptr;
  ViewLock lock(view->lock);
  auto* out = new BNSectionInfo[view->sections.size() + 1];
  for (size_t i = 0; i < view->sections.size(); ++i) {
    const auto& s = view->sections[i];
    out[i] = {alloc_string(s.name), s.start, s.length, s.flags};
  }
  if (count) *count = view->sections.size();
  return out;
}
void BNFreeSectionList(BNSectionInfo* sections, size_t count) {
  if (!sections) return;
  for (size_t i = 0; i < count; ++i) BNFreeString(sections[i].name);
  delete[] sections;
}

}
