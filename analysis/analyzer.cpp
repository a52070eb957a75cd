/*
 * Dispatches a view to the analyzer of its file format. The format code read from the view picks
 * which format's factory parses the original file and builds the analyzer, and every other code
 * ends in an empty result.
 */
#include "analysis/analyzer.h"

#include "analysis/coff/analyzer.h"
#include "analysis/elf/analyzer.h"
#include "analysis/log.h"
#include "analysis/macho/analyzer.h"
#include "analysis/pe/analyzer.h"
#include "binaryninja/file_format.hpp"

namespace analysis_plugin {

std::unique_ptr<Analyzer> Analyzer::from_bv(BinaryNinja::BinaryView& view) {
  switch (binaryninja::get_file_format(view)) {
    case 1:
      return elf::Analyzer::from_bv(view);
    case 2:
      return pe::Analyzer::from_bv(view);
    case 3:
      return macho::Analyzer::from_bv(view);
    case 4:
      return coff::Analyzer::from_bv(view);
    case 5:  // a dyld shared cache: recognised and left alone
      return nullptr;
    default:
      log().error("Unknown format for {}", view.GetFile()->GetFilename());
      return nullptr;
  }
}

}  // namespace analysis_plugin
