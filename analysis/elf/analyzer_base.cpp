/*
 * Turns one parsed ELF relocation into edits to the view. apply_relocation resolves the value
 * against the view's image base, adds the slot's current content, writes the result back
 * little-endian, records the relocation and then types the slot. define_relocated_type maps the
 * value back to a file address, finds its segment in the parsed file and picks the slot's type
 * from that segment's flags.
 */
#include "analysis/elf/analyzer_base.h"

#include <array>
#include <cctype>
#include <string>

#include "analysis/address.h"
#include "analysis/log.h"
#include "analysis/elf/type_builder.h"

namespace analysis_plugin::elf {

namespace {

using BinaryNinja::Ref;
using BinaryNinja::Type;

// Printable runs shorter than this are not taken as strings, and the slot then gets a plain void
// pointer.
constexpr size_t kMinStringLength = 4;

// A slot keeps any pointer type it already has; anything else gives way.
bool is_not_pointer(BinaryNinja::DataVariable& var) {
  return BNGetTypeClass(var.type.GetValue()->GetObject()) != PointerTypeClass;
}

// Whether the entry holds its addend itself (a RELA table, or a packed table of that style); the
// slot of any other entry holds the addend.
bool carries_addend(const ZUVO::ELF::Relocation& relocation) {
  using ENCODING = ZUVO::ELF::Relocation::ENCODING;
  return relocation.encoding() == ENCODING::RELA ||
         (relocation.encoding() == ENCODING::ANDROID_SLEB && relocation.packed_style() == ENCODING::RELA);
}

}  // namespace

AnalyzerBase::AnalyzerBase(BinaryNinja::BinaryView* bv, ZUVO::ELF::Binary* bin, TypeBuilder* types)
    : analysis_plugin::AnalyzerBase(bv, bin, types) {}

AnalyzerBase::~AnalyzerBase() = default;

ZUVO::ELF::Binary& AnalyzerBase::elf() const { return static_cast<ZUVO::ELF::Binary&>(*bin_); }

uint64_t AnalyzerBase::view_address(uint64_t file_address) const {
  // Example: with file base 0x400000 and view base 0x10000000, file address 0x401234 becomes
  // 0x10001234. A value below the file base is returned unchanged.
  return rebase_address(file_address, elf().imagebase(), bv_->GetImageBase());
}

uint64_t AnalyzerBase::file_address(uint64_t view_address) const {
  return rebase_address(view_address, bv_->GetImageBase(), elf().imagebase());
}

bool AnalyzerBase::apply_relocation(const ZUVO::ELF::Relocation& relocation) {
  BNBinaryView* view = bv_->GetObject();
  auto value = relocation.resolve(BNGetImageBase(view));
  if (!value) return false;

  const size_t width = static_cast<size_t>(relocation.size() / 8);
  const uint64_t slot = view_address(relocation.address());
  std::array<uint8_t, 8> bytes{};
  // A slot the view does not hold whole has no content to add and no room for the value.
  if (BNReadViewData(view, bytes.data(), slot, width) != width) {
    log().warn("Can't apply relocation '{}': slot 0x{:010x} is not in the view", ZUVO::ELF::to_string(relocation.type()),
               slot);
    return true;
  }
  uint64_t current = 0;
  // The slot is assembled little-endian: bytes 10 00 00 00 at width 4 give current 0x10.
  for (size_t i = 0; i < width; ++i) current |= uint64_t{bytes[i]} << (8 * i);
  // For an entry without its own addend, the slot content is the addend. For an entry with one,
  // the check below only lets the write happen when current is zero.
  const uint64_t relocated = *value + current;

  // Tables with explicit addends leave the slot zero; a non-zero slot was relocated before.
  const bool explicit_addend = carries_addend(relocation);
  if (current != 0 && explicit_addend) {
    log().info("Relocation 0x{:010x} already processed", slot);
    return true;
  }

  for (size_t i = 0; i < width; ++i) bytes[i] = static_cast<uint8_t>(relocated >> (8 * i));
  BNWriteViewData(view, slot, bytes.data(), width);
  // The recorded value is cut to the slot's width. A width of 8 is taken whole, because shifting a
  // 64-bit one by 64 is undefined. Example: width 4 and relocated 0x100000010 give 0x10.
  const uint64_t written = width < 8 ? relocated & ((uint64_t{1} << (8 * width)) - 1) : relocated;
  const int64_t addend = explicit_addend ? relocation.addend() : static_cast<int64_t>(current);
  bv_->DefineRelocation({slot, width, relocation.raw_type(),
                         relocation.has_symbol() ? relocation.symbol()->name() : std::string(), written, addend});
  define_relocated_type(relocation, relocated);
  return true;
}

void AnalyzerBase::define_slot_type(uint64_t slot, const Ref<Type>& type) {
  // is_not_pointer lets any non-pointer variable be replaced, so an existing pointer type
  // survives.
  define_type_at(slot, type, is_not_pointer, std::nullopt);
}

size_t AnalyzerBase::c_string_length(const ZUVO::ELF::Segment& segment, uint64_t target) const {
  auto stream = segment.stream();
  if (!stream) return 0;
  stream->setpos(target - segment.virtual_address());
  size_t length = 0;
  while (stream->pos() < stream->size()) {
    auto byte = stream->read<uint8_t>();
    if (!byte) return 0;
    // Example: "abc\0" gives 3, which is below the minimum, so the result is 0; "abcd\0" gives 4.
    if (*byte == 0) return length >= kMinStringLength ? length : 0;
    if (*byte < 0x20 || *byte > 0x7e) return 0;  // isprint in the C locale
    ++length;
  }
  return 0;  // ran off the segment's bytes without a terminator
}

const AnalyzerBase::SlotTypes& AnalyzerBase::slot_types() {
  if (!slot_types_) {
    SlotTypes t;
    t.void_ptr = types_->void_ptr_t();
    t.function_ptr = types_->generic_func_ptr_t(nullptr);
    t.character = Type::IntegerType(1, BinaryNinja::Confidence<bool>(true, BinaryNinja::BN_FULL_CONFIDENCE), "char");
    Ref<BinaryNinja::Architecture> arch;
    // The view may have no default architecture, in which case the pointer is made with a null
    // one.
    if (BNArchitecture* a = BNGetDefaultArchitecture(bv_->GetObject())) arch = new BinaryNinja::Architecture(a);
    t.const_char_ptr = types_->make_const_pointer(t.character, arch.GetPtr());
    slot_types_ = std::move(t);
  }
  return *slot_types_;
}

void AnalyzerBase::define_relocated_type(const ZUVO::ELF::Relocation& relocation, uint64_t value) {
  const uint64_t slot = view_address(relocation.address());
  // The segment lookup runs on the parsed file, so the view address is moved back to the file's
  // base.
  const uint64_t target = file_address(value);
  const SlotTypes& types = slot_types();

  const ZUVO::ELF::Segment* segment = elf().segment_from_virtual_address(target);
  if (segment == nullptr || segment->type() != ZUVO::ELF::Segment::PT_LOAD) {
    define_slot_type(slot, types.void_ptr);
    return;
  }

  constexpr uint32_t kReadExecute = ZUVO::ELF::Segment::PF_R | ZUVO::ELF::Segment::PF_X;
  // The flags must be exactly read and execute. A segment that is also writable falls through to
  // the void pointer.
  if (segment->flags() == kReadExecute) {
    Ref<BinaryNinja::Symbol> symbol = bv_->GetSymbolByAddress(value, BinaryNinja::NameSpace());
    // A user function is created at code with no symbol, and the slot becomes a function pointer.
    // A function symbol also gives a function pointer, and any other symbol gives a void pointer.
    if (!symbol) {
      BNBinaryView* view = bv_->GetObject();
      BNPlatform* platform = BNGetDefaultPlatform(view);
      if (BNFunction* function = BNCreateUserFunction(view, platform, value)) BNFreeFunction(function);
      if (platform) BNFreePlatform(platform);
      define_slot_type(slot, types.function_ptr);
    } else if (BNGetSymbolType(symbol->GetObject()) == FunctionSymbol) {
      define_slot_type(slot, types.function_ptr);
    } else {
      define_slot_type(slot, types.void_ptr);
    }
    return;
  }

  if (segment->flags() == ZUVO::ELF::Segment::PF_R) {
    const size_t length = c_string_length(*segment, target);
    if (length == 0) {
      define_slot_type(slot, types.void_ptr);
      return;
    }
    // One extra element covers the terminator. The array is placed at the view address without
    // force, so an existing variable there stays.
    define_array_at(value, types.character, length + 1, std::nullopt, false);
    define_slot_type(slot, types.const_char_ptr);
    return;
  }

  define_slot_type(slot, types.void_ptr);
}

}  // namespace analysis_plugin::elf
