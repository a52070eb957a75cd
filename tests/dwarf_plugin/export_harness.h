#pragma once
// Running the export in process on views made through the host API, and reading what it wrote
// with llvm-dwarfdump and what it logged through the host log.
#include <filesystem>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "dwarf_tree.h"
#include "test_support.h"
#include "view_fixture.h"

namespace dwptest {

namespace fs = std::filesystem;

// A fixture of this folder, built into the fixture folder.
std::string fixture(const std::string& name);

// A raw view of `bytes` mapped at 0, with that default platform and architecture (none when
// empty).
test_views::OpenView raw_view(const std::string& platform, const std::string& arch, std::vector<uint8_t> bytes);
// A raw view of zeros for the x86-64 Linux platform.
test_views::OpenView raw_x86_64_view(size_t size = 0x2000);

struct LogLine {
  BNLogLevel level;
  std::string text;  // without the line end
};

struct ExportResult {
  std::string saved;     // what `save` returned
  DwarfListing dwarf;    // the file as llvm-dwarfdump reads it (empty when nothing was written)
  std::vector<LogLine> log;  // the plug-in's messages during the export

  // The one compilation unit; fails the test when there is not exactly one.
  const Die& unit() const;
  // Messages of exactly that level and text.
  size_t count(BNLogLevel level, const std::string& text) const;
  // Messages of that level.
  std::vector<std::string> at_level(BNLogLevel level) const;
};

// Exports `view` to `path` with a fresh exporter.
ExportResult run_export(BinaryNinja::BinaryView* view, const fs::path& path);

}  // namespace dwptest
