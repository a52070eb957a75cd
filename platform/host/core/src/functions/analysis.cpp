#include "functions/analysis.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/strings.h"
#include "binaryninjacore.h"
#include "disasm/decoder_cache.h"
#include "functions/view_functions.h"
#include "view/view.h"

namespace bncore {

namespace {

std::string take(char* text) {
  std::string out = text ? text : "";
  BNFreeString(text);
  return out;
}

bool has_executable_segment(const ViewMemory& memory) {
  for (const auto& s : memory.segments())
    if (s.flags & 1) return true;
  return false;
}

// Code lies in executable segments; a view without any (a raw view) may hold code anywhere it
// can be read. Only bytes the file backs (or the user wrote) are code: the zeros past a segment's
// file size are not, and decoding them would walk a huge uninitialised area once per function.
size_t read_code(const ViewMemory& memory, bool exec_only, uint64_t address, uint8_t* dest, size_t len) {
  const Segment* s = memory.segment_at(address);
  if (!s || !(s->flags & (exec_only ? 1u : 5u))) return 0;
  const uint64_t backed_end = s->start + std::min(s->data_length, s->length);
  if (address >= backed_end && memory.written().next_at_or_after(address) != address) return 0;
  const uint64_t left = s->start + s->length - address;
  return memory.read(address, dest, static_cast<size_t>(std::min<uint64_t>(len, left)));
}

void analyse(BNFunction& f) {
  f.blocks.clear();
  f.analysed = true;
  BNBinaryView* view = f.view;
  const Decoder* decoder = view ? decoder_for(f.arch) : nullptr;
  if (!decoder) return;
  const bool exec_only = has_executable_segment(view->memory);
  DescentInput input;
  input.start = f.start;
  input.read_code = [&](uint64_t address, uint8_t* dest, size_t len) {
    return read_code(view->memory, exec_only, address, dest, len);
  };
  input.is_other_function = [&](uint64_t address) { return view->functions->has_start(address); };
  f.blocks = find_basic_blocks(*decoder, input);
}

// The Thumb platform of the same operating system as an ARM platform.
BNPlatform* thumb_platform_of(BNPlatform* platform) {
  const std::string os = take(BNGetPlatformOSName(platform));
  return BNGetPlatformByName((os + "-thumb2").c_str());
}

// ARM mapping symbols ("$a", "$t", "$d", optionally with a ".suffix") say where ARM code, Thumb
// code and data begin; a function in a run that "$t" starts is Thumb code.
class ArmCodeMap {
public:
  ArmCodeMap(BNSymbol** symbols, size_t count) {
    for (size_t i = 0; i < count; ++i) {
      const std::string name = take(BNGetSymbolRawName(symbols[i]));
      if (name.size() < 2 || name[0] != '$' || (name.size() > 2 && name[2] != '.')) continue;
      if (name[1] == 't' || name[1] == 'a' || name[1] == 'd') kinds_[BNGetSymbolAddress(symbols[i])] = name[1];
    }
  }
  bool is_thumb(uint64_t address) const {
    auto it = kinds_.upper_bound(address);
    return it != kinds_.begin() && std::prev(it)->second == 't';
  }

private:
  std::map<uint64_t, char> kinds_;
};

}  // namespace

void update_analysis(BNBinaryView* view) {
  if (!view) return;
  ViewLock lock(view->lock);
  for (BNFunction* f : view->functions->pending()) analyse(*f);
}

void ensure_analysed(BNFunction& function) {
  BNBinaryView* view = function.view;
  if (!view) return;
  ViewLock lock(view->lock);
  if (function.analysed) return;
  analyse(function);
}

Rc<BNFunction> get_or_create_function(BNBinaryView* view, BNPlatform* platform, uint64_t address,
                                      bool user) {
  if (!view) return nullptr;
  ViewLock lock(view->lock);
  if (!platform) platform = view->default_platform;
  if (!platform) return nullptr;
  BNArchitecture* arch = BNGetPlatformArchitecture(platform);
  const std::string arch_name = take(BNGetArchitectureName(arch));
  if (arch_name == "armv7" && (address & 1)) {
    if (BNPlatform* thumb = thumb_platform_of(platform)) {
      platform = thumb;
      arch = BNGetPlatformArchitecture(platform);
      address &= ~uint64_t{1};
    }
  } else if (arch_name == "thumb2") {
    address &= ~uint64_t{1};
  }
  if (!view->memory.is_valid(address)) return nullptr;
  if (BNFunction* existing = view->functions->find(address, platform)) {
    existing->user = existing->user || user;
    return Rc<BNFunction>::retain(existing);
  }
  auto f = make<BNFunction>();
  f->view = view;
  f->platform = platform;
  f->arch = arch;
  f->start = address;
  f->user = user;
  view->functions->add(f);
  // A function that branched here now makes a tail call instead: its blocks change.
  for (auto& [start, other] : view->functions->functions)
    for (const auto& block : other->blocks)
      if (block.start == address && other.get() != f.get()) other->analysed = false;
  return f;
}

void run_initial_analysis(BNBinaryView* view) {
  if (!view) return;
  ViewLock lock(view->lock);
  // An entry point outside code (a library without one has 0, or the image base) makes no function.
  const bool exec_only = has_executable_segment(view->memory);
  const Segment* entry = view->memory.segment_at(view->entry_point);
  if (view->default_platform && entry && (exec_only ? (entry->flags & 1) : view->entry_point != 0))
    get_or_create_function(view, nullptr, view->entry_point, false);
  size_t count = 0;
  BNSymbol** symbols = BNGetSymbols(view, &count, nullptr);
  const std::string arch_name =
      view->default_platform ? take(BNGetArchitectureName(BNGetPlatformArchitecture(view->default_platform))) : "";
  const bool arm_view = arch_name == "armv7" || arch_name == "armv7eb";
  const ArmCodeMap arm_code(arm_view ? symbols : nullptr, arm_view ? count : 0);
  for (size_t i = 0; i < count; ++i) {
    if (BNGetSymbolType(symbols[i]) != FunctionSymbol) continue;
    uint64_t address = BNGetSymbolAddress(symbols[i]);
    // An ARM view's Thumb functions: the odd address selects the Thumb platform.
    if (arm_code.is_thumb(address) || view->thumb_functions.count(address)) address |= 1;
    get_or_create_function(view, nullptr, address, false);
  }
  BNFreeSymbolList(symbols, count);
  update_analysis(view);
}

size_t instruction_length(BNBinaryView* view, BNArchitecture* arch, uint64_t address) {
  const Decoder* decoder = view ? decoder_for(arch) : nullptr;
  if (!decoder) return 0;
  std::array<uint8_t, 16> bytes{};
  size_t n = 0;
  {
    ViewLock lock(view->lock);
    n = view->memory.read(address, bytes.data(), max_instruction_length(decoder->isa()));
  }
  auto insn = decoder->decode(address, bytes.data(), n);
  return insn ? insn->length : 0;
}

}  // namespace bncore
