#pragma once
// Runs the analysis plug-in as a user does: bnrun loads it from a temporary user directory, runs
// "ZUVO\Enhance Analysis" on a file and saves a database, which the test then opens through the
// host API.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "commands.h"
#include "files.h"

namespace analysis_pe_test {

// A view opened from a database; its file is closed when the handle goes.
class OpenView {
public:
  OpenView() = default;
  explicit OpenView(BinaryNinja::Ref<BinaryNinja::BinaryView> view) : view_(std::move(view)) {}
  OpenView(OpenView&& o) noexcept : view_(std::move(o.view_)) { o.view_ = nullptr; }
  OpenView& operator=(OpenView&&) = delete;
  ~OpenView() {
    if (view_) view_->GetFile()->Close();
  }
  BinaryNinja::BinaryView* operator->() const { return view_.GetPtr(); }
  BinaryNinja::BinaryView& operator*() const { return *view_; }
  explicit operator bool() const { return bool(view_); }

private:
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

struct RunResult {
  int status = -1;
  std::string output;
};

class PluginSession {
public:
  PluginSession() {
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() /
           ("analysis_pe_" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir_ / "user" / "plugins");
    std::filesystem::create_directories(dir_ / "install");
    std::filesystem::create_symlink(ZB_ANALYSIS_PLUGIN,
                                    dir_ / "user" / "plugins" /
                                        std::filesystem::path(ZB_ANALYSIS_PLUGIN).filename());
  }
  ~PluginSession() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  PluginSession(const PluginSession&) = delete;
  PluginSession& operator=(const PluginSession&) = delete;

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    return zbtest::write_bytes(dir_, name, bytes);
  }

  // Runs the command `times` times on `file` and saves the view as `db`.
  RunResult run(const std::string& file, const std::string& db, int times = 1) const {
    std::string command = "BN_USER_DIRECTORY=" + zbtest::quoted((dir_ / "user").string()) +
                          " BN_INSTALL_DIRECTORY=" + zbtest::quoted((dir_ / "install").string()) +
                          " timeout 300 " + zbtest::quoted(ZB_BNRUN) + " --verbose";
    for (int i = 0; i < times; ++i) command += " --run 'ZUVO\\Enhance Analysis'";
    command += " --save-db " + zbtest::quoted(db) + " " + zbtest::quoted(file) + " 2>&1; echo \"rc=$?\"";
    std::string out = zbtest::run_command(command);
    const auto at = out.rfind("rc=");
    RunResult result;
    result.status = at == std::string::npos ? -1 : std::stoi(out.substr(at + 3));
    result.output = out.substr(0, at);
    return result;
  }

  // Runs the command on `file` and opens the database it saved.
  OpenView analyse(const std::string& file, int times = 1, RunResult* result = nullptr) const {
    const std::string db = path(std::filesystem::path(file).filename().string() + ".bndb");
    RunResult r = run(file, db, times);
    EXPECT_EQ(r.status, 0) << r.output;
    if (result) *result = r;
    if (r.status != 0) return OpenView();
    return OpenView(BinaryNinja::Load(db, false, "{}"));
  }

private:
  std::filesystem::path dir_;
};

}  // namespace analysis_pe_test
