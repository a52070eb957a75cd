/*
 * Parses a PE image with every optional part enabled and registers its passes. The
 * runtime-functions pass is added only when the image has exception entries, and the
 * load-configuration pass only when a load-configuration directory was parsed. run calls them in
 * that order. Every pass shares the view, the parsed image and the analyzer's PE type builder
 * through raw pointers.
 */
#include "analysis/pe/analyzer.h"

#include "analysis/log.h"
#include "analysis/pe/load_configuration.h"
#include "analysis/pe/runtime_functions.h"

namespace analysis_plugin::pe {

namespace {

const ZUVO::PE::ParserConfig& parser_config() {
  // Built once, on the first call, and then shared by every parse.
  static const ZUVO::PE::ParserConfig CONFIG = [] {
    ZUVO::PE::ParserConfig config;
    config.parse_exports = true;
    config.parse_imports = true;
    config.parse_rsrc = true;
    config.parse_reloc = true;
    config.parse_exceptions = true;
    config.parse_signature = true;
    config.parse_arm64x = true;
    config.max_entries.reset();
    return config;
  }();
  return CONFIG;
}

}  // namespace

Analyzer::Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::PE::Binary> bin)
    : analysis_plugin::Analyzer(view, std::make_unique<TypeBuilder>(view)), bin_(std::move(bin)) {}

Analyzer::~Analyzer() {
  while (!analyzers_.empty()) analyzers_.pop_back();
  bin_.reset();
}

std::unique_ptr<analysis_plugin::Analyzer> Analyzer::from_bv(BinaryNinja::BinaryView& view) {
  const std::string path = view.GetFile()->GetOriginalFilename();
  std::unique_ptr<ZUVO::PE::Binary> bin = ZUVO::PE::Parser::parse(path, parser_config());
  if (!bin) {
    log().error("Can't parse '{}'", path);
    return nullptr;
  }
  std::unique_ptr<Analyzer> analyzer(new Analyzer(view, std::move(bin)));
  ZUVO::PE::Binary* pe = analyzer->bin_.get();
  // The cast holds because the constructor always installs a PE TypeBuilder.
  auto* types = static_cast<TypeBuilder*>(analyzer->types_.get());
  if (!pe->exceptions().empty())
    analyzer->analyzers_.push_back(std::make_unique<analyzers::RuntimeFunctions>(analyzer->bv_, pe, types));
  if (pe->load_configuration())
    analyzer->analyzers_.push_back(std::make_unique<analyzers::LoadConfiguration>(analyzer->bv_, pe, types));
  return analyzer;
}

void Analyzer::run() {
  for (auto& pass : analyzers_) pass->run();
}

}  // namespace analysis_plugin::pe
