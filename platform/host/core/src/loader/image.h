#pragma once
// What a format loader reads from a file, in the form every loader shares: the view is built
// from it by build_view, so the formats differ only in how they fill it.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "binaryninjacore/symbols.h"
#include "loader/loaders.h"
#include "view/memory.h"

namespace bncore {

struct ImageSymbol {
  std::string short_name;
  std::string full_name;
  std::string raw_name;
  uint64_t address = 0;
  BNSymbolType type = DataSymbol;
  BNSymbolBinding binding = NoBinding;
  uint64_t ordinal = 0;
};

// A relocation the loader resolved: `value` is written at `address` (size bytes, in the image's
// byte order) and the relocation is recorded for GetRelocationsAt.
struct ImageRelocation {
  uint64_t address = 0;
  uint32_t size = 0;
  uint64_t value = 0;
  uint32_t type = 0;
  std::string symbol_name;
  int64_t addend = 0;
};

struct LoadedImage {
  std::string view_type;      // "ELF", "PE", "Mach-O", "COFF"
  std::string arch_name;      // "x86_64", "aarch64", "armv7", "thumb2", "x86", "ppc", "ppc64"
  std::string platform_name;  // "<os>-<arch>"; empty when the file names no platform we know
  std::vector<Segment> segments;
  std::vector<Section> sections;
  uint64_t image_base = 0;
  uint64_t entry_point = 0;
  size_t address_size = 8;
  bool big_endian = false;
  std::vector<ImageSymbol> symbols;
  std::vector<ImageRelocation> relocations;
  // Function starts the file marks as Thumb code (ARM ELF function symbols with bit 0 set).
  std::set<uint64_t> thumb_functions;
};

// Builds the view: segments over the request's bytes, sections, layout, architecture and
// platform, auto symbols in the default name space, and the relocations written into the overlay
// and recorded.
Rc<BNBinaryView> build_view(const LoadRequest& request, const LoadedImage& image);

// Short, full and raw names of a symbol from its name in the file: C++ names are demangled (the
// short name without the parameter list); `strip_underscore` drops the one leading underscore
// that Mach-O and 32-bit Windows put before C names (not from the raw name).
ImageSymbol make_image_symbol(const std::string& raw_name, uint64_t address, BNSymbolType type,
                              BNSymbolBinding binding, bool strip_underscore = false);

// Architecture names by machine number; empty when unknown.
std::string elf_arch_name(uint16_t machine);
std::string coff_arch_name(uint16_t machine);       // PE and COFF
std::string macho_arch_name(uint32_t cpu_type);

}  // namespace bncore
