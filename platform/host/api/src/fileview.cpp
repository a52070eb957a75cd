#include <string>

#include "binaryninjaapi.h"
#include "core_strings.h"

namespace BinaryNinja {

using detail::take_string;

FileMetadata::FileMetadata() : CoreObject(BNCreateFileMetadata()) {}
FileMetadata::FileMetadata(BNFileMetadata* file) : CoreObject(file) {}

std::string FileMetadata::GetFilename() const { return take_string(BNGetFilename(handle_)); }
void FileMetadata::SetFilename(const std::string& name) { BNSetFilename(handle_, name.c_str()); }
std::string FileMetadata::GetOriginalFilename() const {
  return take_string(BNGetOriginalFilename(handle_));
}
void FileMetadata::SetOriginalFilename(const std::string& name) {
  BNSetOriginalFilename(handle_, name.c_str());
}
void FileMetadata::Close() { BNCloseFile(handle_); }
Ref<BinaryView> FileMetadata::GetViewOfType(const std::string& type_name) const {
  BNBinaryView* view = BNGetFileViewOfType(handle_, type_name.c_str());
  return view ? new BinaryView(view) : nullptr;
}

BinaryView::BinaryView(BNBinaryView* view) : CoreObject(view) {}

Ref<FileMetadata> BinaryView::GetFile() const { return new FileMetadata(BNGetFileForView(handle_)); }
std::string BinaryView::GetTypeName() const { return take_string(BNGetViewType(handle_)); }
size_t BinaryView::Read(void* dest, uint64_t offset, size_t len) {
  return BNReadViewData(handle_, dest, offset, len);
}
std::vector<uint8_t> BinaryView::ReadBuffer(uint64_t offset, size_t len) {
  std::vector<uint8_t> out(len);
  out.resize(BNReadViewData(handle_, out.data(), offset, len));
  return out;
}
size_t BinaryView::Write(uint64_t offset, const void* data, size_t len) {
  return BNWriteViewData(handle_, offset, data, len);
}
bool BinaryView::IsValidOffset(uint64_t offset) const { return BNIsValidOffset(handle_, offset); }
uint64_t BinaryView::GetStart() const { return BNGetStartOffset(handle_); }
uint64_t BinaryView::GetEnd() const { return BNGetEndOffset(handle_); }
uint64_t BinaryView::GetLength() const { return BNGetViewLength(handle_); }
uint64_t BinaryView::GetImageBase() const { return BNGetImageBase(handle_); }
uint64_t BinaryView::GetEntryPoint() const { return BNGetEntryPoint(handle_); }
size_t BinaryView::GetAddressSize() const { return BNGetViewAddressSize(handle_); }

}  // namespace BinaryNinja
