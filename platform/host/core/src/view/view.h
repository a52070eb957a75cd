#pragma once
// The core's file and view objects. Each subsystem of the core keeps the state it adds to a view
// in a structure of its own (declared in its folder), so the view itself stays a plain holder.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/object.h"
#include "binaryninjacore/base.h"
#include "view/memory.h"

namespace bncore {
struct ViewTypes;          // types/view_types.h
struct ViewSymbols;        // symbols/view_symbols.h: symbols, data variables, tags, comments, relocations
struct ViewFunctions;      // functions/view_functions.h
struct ViewTypeLibraries;  // typelib/view_typelibs.h
}  // namespace bncore

struct BNFileMetadata : bncore::Object {
  std::string filename;           // what the host reports as the file's name
  std::string original_filename;  // the binary the bytes come from
  BNBinaryView* view = nullptr;   // held by the file until it is closed (counted)
  bool closed = false;

  ~BNFileMetadata() override;
  // Replaces the view the file holds (taking a reference to it).
  void hold_view(BNBinaryView* v);
};

struct BNBinaryView : bncore::Object {
  explicit BNBinaryView(bncore::Rc<BNFileMetadata> f);
  ~BNBinaryView() override;

  bncore::Rc<BNFileMetadata> file;
  std::string view_type = "Raw";
  bncore::ViewMemory memory;
  std::vector<bncore::Section> sections;
  uint64_t image_base = 0;
  uint64_t entry_point = 0;
  size_t address_size = 8;
  bool big_endian = false;
  BNArchitecture* default_arch = nullptr;    // architectures and platforms live as long as the core
  BNPlatform* default_platform = nullptr;
  // ARM views: function starts the file marks as Thumb code, for the initial analysis.
  std::set<uint64_t> thumb_functions;

  std::unique_ptr<bncore::ViewTypes> types;
  std::unique_ptr<bncore::ViewSymbols> symbols;
  std::unique_ptr<bncore::ViewFunctions> functions;
  std::unique_ptr<bncore::ViewTypeLibraries> type_libraries;

  // Taken by every core function that reads or changes the view.
  mutable std::recursive_mutex lock;
};

namespace bncore {
using ViewLock = std::lock_guard<std::recursive_mutex>;
// A view over the given bytes, mapped at 0 as one readable, writable segment.
Rc<BNBinaryView> make_raw_view(Rc<BNFileMetadata> file, std::shared_ptr<const std::vector<uint8_t>> bytes);
}  // namespace bncore
