/*
 * Builds views for the export tests and runs the exporter in process. raw_view makes a view from
 * bytes in memory, with an optional default platform and architecture. run_export saves a view
 * through a fresh DwarfExport while a recording listener captures the host log, keeping only the
 * plug-in's messages without their trailing newline. It then reads the written file back with
 * dwarfdump, and ExportResult answers lookups over that listing and the log.
 */
#include "export_harness.h"

#include <gtest/gtest.h>

#include "dwarf_plugin/dwarf_export.hpp"

namespace dwptest {

namespace {

// The plug-in's logger writes into the host log once the host reports a user interface; it
// takes its destination when first used, so this is set before any test runs.
const bool kUserInterface = (BNSetUIEnabled(true), true);

}  // namespace

std::string fixture(const std::string& name) { return std::string(ZB_FIXTURE_DIR) + "/dwarf_plugin/" + name; }

test_views::OpenView raw_view(const std::string& platform, const std::string& arch, std::vector<uint8_t> bytes) {
  BinaryNinja::Ref<BinaryNinja::FileMetadata> file = new BinaryNinja::FileMetadata();
  // When the host makes no view from the data, an empty OpenView is returned for the caller to
  // test.
  BNBinaryView* raw = BNCreateRawViewFromData(file->GetObject(), bytes.data(), bytes.size());
  if (!raw) return {};
  test_views::OpenView view(new BinaryNinja::BinaryView(raw));
  // An empty name leaves that default unset; a non-empty name must be one the host knows.
  if (!arch.empty()) BNSetDefaultArchitecture(raw, BinaryNinja::Architecture::GetByName(arch)->GetObject());
  if (!platform.empty()) BNSetDefaultPlatform(raw, BinaryNinja::Platform::GetByName(platform)->GetObject());
  return view;
}

test_views::OpenView raw_x86_64_view(size_t size) {
  return raw_view("linux-x86_64", "x86_64", std::vector<uint8_t>(size, 0xc3));
}

const Die& ExportResult::unit() const {
  // With no units the static empty Die is returned, so callers still get a reference after the
  // expectation fails; with several units the first one is used.
  static const Die empty;
  EXPECT_EQ(dwarf.units.size(), 1u) << dwarf.text;
  return dwarf.units.empty() ? empty : dwarf.units.front();
}

size_t ExportResult::count(BNLogLevel level, const std::string& text) const {
  size_t n = 0;
  for (const LogLine& line : log)
    if (line.level == level && line.text == text) ++n;
  return n;
}

std::vector<std::string> ExportResult::at_level(BNLogLevel level) const {
  std::vector<std::string> out;
  for (const LogLine& line : log)
    if (line.level == level) out.push_back(line.text);
  return out;
}

ExportResult run_export(BinaryNinja::BinaryView* view, const fs::path& path) {
  (void)kUserInterface;
  ExportResult result;
  {
    zbtest::RecordingListener listener;
    {
      dwarf_plugin::DwarfExport exporter(view);
      result.saved = exporter.save(path.string());
    }
    for (const zbtest::LogRecord& record : listener.records()) {
      // Messages from other loggers in the host log are dropped.
      if (record.logger != "zuvo-dwarf-plugin") continue;
      std::string text = record.text;
      if (!text.empty() && text.back() == '\n') text.pop_back();
      result.log.push_back({record.level, text});
    }
  }
  // A save that writes nothing leaves dwarf empty.
  if (fs::exists(path)) result.dwarf = dwarfdump(path.string());
  return result;
}

}  // namespace dwptest
