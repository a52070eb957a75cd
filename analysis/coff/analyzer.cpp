/*
 * Builds the COFF analyzer. The view's original file is parsed with a default parser
 * configuration, and a failed parse is logged and yields no analyzer. The analyzer keeps the
 * parsed binary together with a COFF type builder for the view.
 */
#include "analysis/coff/analyzer.h"

#include <string>
#include <utility>

#include "analysis/coff/type_builder.h"
#include "analysis/log.h"

namespace analysis_plugin::coff {

Analyzer::Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::COFF::Binary> bin)
    : analysis_plugin::Analyzer(view, std::make_unique<TypeBuilder>(view)), bin_(std::move(bin)) {}

Analyzer::~Analyzer() { bin_.reset(); }

std::unique_ptr<analysis_plugin::Analyzer> Analyzer::from_bv(BinaryNinja::BinaryView& view) {
  static const ZUVO::COFF::ParserConfig CONFIG{};
  const std::string path = view.GetFile()->GetOriginalFilename();
  std::unique_ptr<ZUVO::COFF::Binary> bin = ZUVO::COFF::Parser::parse(path, CONFIG);
  if (!bin) {
    log().error("Can't parse '{}'", path);
    return nullptr;
  }
  return std::unique_ptr<analysis_plugin::Analyzer>(new Analyzer(view, std::move(bin)));
}

}  // namespace analysis_plugin::coff
