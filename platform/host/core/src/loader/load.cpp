// Opening a file as a view: choose the loader by the file's first bytes, fall back to a raw view
// when the loader refuses the file, and run the initial analysis when asked.
#include <cstdint>

#include "base/guard.h"
#include "base/regular_file.h"
#include "binaryninjacore/loader.h"
#include "functions/analysis.h"
#include "loader/detect.h"
#include "database/database.h"
#include "database/message_text.h"
#include "loader/load_log.h"
#include "loader/loaders.h"
#include "loader/options.h"

namespace bncore {

namespace {

// A database is told by its name or its first bytes; it is read through SQLite, never whole.
bool is_database(const std::string& path, const std::vector<uint8_t>& header) {
  const bool database_name = path.size() >= 5 && path.compare(path.size() - 5, 5, ".bndb") == 0;
  return database_name || detect_file_kind(header) == FileKind::Database;
}

using Loader = Rc<BNBinaryView> (*)(const LoadRequest&, std::string&);

Loader loader_for(FileKind kind) {
  switch (kind) {
    case FileKind::Elf: return load_elf;
    case FileKind::Pe: return load_pe;
    case FileKind::MachO:
    case FileKind::MachOFat: return load_macho;
    case FileKind::Coff: return load_coff;
    default: return nullptr;
  }
}

Rc<BNBinaryView> load(const char* path_text, bool update_analysis, const char* options_text,
                      BNProgressFunction progress, void* progress_ctxt) {
  if (!path_text || !*path_text) {
    load_log(LoadLogLevel::Error, "Can't load a file without a name");
    return nullptr;
  }
  const std::string path = path_text;
  std::string error;
  auto options = parse_load_options(options_text, error);
  if (!options) {
    load_log(LoadLogLevel::Error, "Can't load '{}': {}", path, error);
    return nullptr;
  }
  // Everything is read through this one descriptor, checked to be a regular file once opened.
  const RegularFile input = RegularFile::open(path, error);
  if (!input.is_open()) {
    load_log(LoadLogLevel::Error, "Can't open '{}': {}", path, error);
    return nullptr;
  }
  std::vector<uint8_t> header(16);
  size_t header_size = 0;
  if (!input.read_at(0, header.data(), header.size(), header_size)) {
    load_log(LoadLogLevel::Error, "Can't open '{}': read error", path);
    return nullptr;
  }
  header.resize(header_size);
  if (progress && !progress(progress_ctxt, 0, 1)) {
    load_log(LoadLogLevel::Warning, "Loading '{}' was cancelled", path);
    return nullptr;
  }

  auto file = make<BNFileMetadata>();
  Rc<BNBinaryView> view;
  // A file named as a database is opened as one even when its content says otherwise, so that a
  // damaged database is reported instead of being shown as raw bytes.
  if (is_database(path, header)) {
    // SQLite opens the path again by itself; its opens are held to regular files as well
    // (loader/database_opens.cpp).
    view = read_database(file, path, error);
    if (!view) {
      load_log(LoadLogLevel::Error, "Can't load database '{}': {}", printable_text(path), error);
      return nullptr;
    }
  } else {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (!input.read_all(*bytes, bytes->max_size(), error)) {
      load_log(LoadLogLevel::Error, "Can't open '{}': {}", path, error);
      return nullptr;
    }
    const FileKind kind = detect_file_kind(*bytes);
    file->filename = path;
    file->original_filename = path;
    if (Loader loader = loader_for(kind)) {
      LoadRequest request{path, bytes, file, *options};
      view = loader(request, error);
      if (!view)
        load_log(LoadLogLevel::Warning, "'{}' does not load as {}: {}; opened as raw data", path,
                 file_kind_name(kind), error);
    }
    if (!view) view = make_raw_view(file, bytes);
  }
  file->hold_view(view.get());
  load_log(LoadLogLevel::Debug, "Opened '{}' as a {} view", path, view->view_type);

  if (update_analysis) run_initial_analysis(view.get());
  if (progress) progress(progress_ctxt, 1, 1);
  return view;
}

}  // namespace

}  // namespace bncore

extern "C" BNBinaryView* BNLoadFilename(const char* path, bool update_analysis, const char* options,
                                        BNProgressFunction progress, void* progress_ctxt) {
  return BN_GUARD(bncore::load(path, update_analysis, options, progress, progress_ctxt).leak(), nullptr);
}
