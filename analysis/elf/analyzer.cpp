/*
 * Builds the ELF analyzer and its passes. from_bv parses the original file with every parser
 * option, then inspects the parsed file and appends only the passes it calls for. Each pass gets
 * raw pointers to the view, the parsed file and the ELF type builder the analyzer owns. run
 * executes the passes in the order they were appended: relocation tables, packed tables, relative
 * tables, then JNI.
 */
#include "analysis/elf/analyzer.h"

#include <algorithm>

#include "analysis/elf/android_jni.h"
#include "analysis/elf/android_packed_relocations.h"
#include "analysis/log.h"
#include "analysis/elf/type_builder.h"
#include "analysis/elf/relative_relocations.h"
#include "analysis/elf/relocations.h"

namespace analysis_plugin::elf {

namespace {

using TAG = ZUVO::ELF::DynamicEntry::TAG;

const ZUVO::ELF::ParserConfig& parser_config() {
  static const ZUVO::ELF::ParserConfig config = ZUVO::ELF::ParserConfig::all();
  return config;
}

// Whether a dynamic entry carries one of `tags` (the first such entry decides).
bool has_any_tag(const ZUVO::ELF::Binary& bin, std::initializer_list<TAG> tags) {
  return std::any_of(bin.dynamic_entries().begin(), bin.dynamic_entries().end(), [&](const auto& entry) {
    return std::find(tags.begin(), tags.end(), entry.tag()) != tags.end();
  });
}

}  // namespace

Analyzer::Analyzer(BinaryNinja::BinaryView& view, std::unique_ptr<ZUVO::ELF::Binary> bin)
    : analysis_plugin::Analyzer(view, std::make_unique<TypeBuilder>(view)), bin_(std::move(bin)) {}

// The passes hold raw pointers into bin_ and types_, so they must be destroyed before those are
// released.
Analyzer::~Analyzer() {
  while (!analyzers_.empty()) analyzers_.pop_back();  // last pass first
}

std::unique_ptr<analysis_plugin::Analyzer> Analyzer::from_bv(BinaryNinja::BinaryView& view) {
  const std::string path = view.GetFile()->GetOriginalFilename();
  std::unique_ptr<ZUVO::ELF::Binary> bin = ZUVO::ELF::Parser::parse(path, parser_config());
  if (!bin) {
    log().error("Can't parse '{}'", path);
    return nullptr;
  }
  auto analyzer = std::make_unique<Analyzer>(view, std::move(bin));
  ZUVO::ELF::Binary& elf = *analyzer->bin_;
  // The constructor made this builder as an ELF TypeBuilder, so the downcast holds.
  auto& types = static_cast<TypeBuilder&>(*analyzer->types_);
  auto& passes = analyzer->analyzers_;
  if (!elf.relocations().empty()) passes.push_back(std::make_unique<analyzers::Relocations>(&view, &elf, &types));
  if (has_any_tag(elf, {TAG::ANDROID_REL, TAG::ANDROID_RELA}))
    passes.push_back(std::make_unique<analyzers::AndroidPackedRelocations>(&view, &elf, &types));
  if (has_any_tag(elf, {TAG::RELR, TAG::ANDROID_RELR}))
    passes.push_back(std::make_unique<analyzers::RelativeRelocations>(&view, &elf, &types));
  // The JNI pass is appended last, so it runs after every relocation pass.
  if (elf.is_targeting_android()) passes.push_back(std::make_unique<analyzers::AndroidJNI>(&view, &elf, &types));
  return analyzer;
}

void Analyzer::run() {
  for (const auto& pass : analyzers_) pass->run();
}

}  // namespace analysis_plugin::elf
