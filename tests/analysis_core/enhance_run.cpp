#include "enhance_run.h"

#include <sstream>

namespace analysis_test {

namespace fs = std::filesystem;

OpenView& OpenView::operator=(OpenView&& o) noexcept {
  close();
  view_ = std::move(o.view_);
  return *this;
}

void OpenView::close() {
  if (view_) view_->GetFile()->Close();
  view_ = nullptr;
}

EnhanceRunner::EnhanceRunner() {
  fs::create_directories(user_ / "plugins");
  const fs::path plugin = fs::path(ZB_PLUGIN_DIR) / "zuvo-analysis-plugin-linux-x86_64.so";
  fs::create_symlink(plugin, user_ / "plugins" / plugin.filename());
}

zbtest::ProcessResult EnhanceRunner::bnrun(const std::vector<std::string>& args, const std::string& file) const {
  std::vector<std::string> argv{ZB_BNRUN};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(file);
  return zbtest::run_process(argv, {{"BN_USER_DIRECTORY", user_.path().string()},
                                    {"BN_INSTALL_DIRECTORY", install_.path().string()},
                                    {"BN_UI_ENABLED", ""}});
}

zbtest::ProcessResult EnhanceRunner::enhance(const std::string& file, std::string& db, int times,
                                             const std::string& db_name) const {
  db = (work_ / db_name).string();
  std::vector<std::string> args{"--verbose"};
  for (int i = 0; i < times; ++i) args.insert(args.end(), {"--run", ENHANCE});
  args.insert(args.end(), {"--save-db", db});
  return bnrun(args, file);
}

std::vector<std::string> system_messages(const std::string& err) {
  std::vector<std::string> out;
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    const size_t level_end = line.find("] ");
    if (line.starts_with('[') && level_end != std::string::npos && line.compare(level_end + 2, 5, "zuvo-") == 0)
      out.push_back(line);
  }
  return out;
}

OpenView open_database(const std::string& path) { return OpenView(BinaryNinja::Load(path, false, "{}")); }

std::vector<NamedVariable> named_variables(BinaryNinja::BinaryView& view) {
  std::vector<NamedVariable> out;
  for (const auto& [address, var] : view.GetDataVariables()) {
    BinaryNinja::Ref<BinaryNinja::Symbol> symbol = internal_symbol(view, address);
    out.push_back({address, symbol ? symbol->GetShortName() : "", var.type.GetValue()});
  }
  return out;
}

std::map<uint64_t, std::string> user_functions(BinaryNinja::BinaryView& view) {
  std::map<uint64_t, std::string> out;
  for (const BinaryNinja::Ref<BinaryNinja::Function>& f : view.GetAnalysisFunctionList())
    if (!f->WasAutomaticallyDiscovered()) out[f->GetStart()] = f->GetPlatform()->GetName();
  return out;
}

BinaryNinja::Ref<BinaryNinja::Symbol> internal_symbol(BinaryNinja::BinaryView& view, uint64_t address) {
  return view.GetSymbolByAddress(address, BinaryNinja::NameSpace("BNINTERNALNAMESPACE"));
}

}  // namespace analysis_test
