#pragma once
// The analysis plug-in as a user runs it: installed in a temporary user directory, run by bnrun
// on a file, its result saved as a database and read back through the host API.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "binaryninjaapi.h"

namespace analysis_elf_test {

struct RunResult {
  int exit_code = -1;
  std::string log;  // bnrun's standard error: the host log and the plug-in's loggers
};

class UserSession {
public:
  UserSession();
  ~UserSession();
  UserSession(const UserSession&) = delete;
  UserSession& operator=(const UserSession&) = delete;

  // Builds the JNI type library from the machine's jni.h and places it where the pass looks.
  void install_jni_library() const;

  // `bnrun --run "ZUVO\Enhance Analysis" --save-db <database> <input>`, with the command given
  // `runs` times (run one after the other on the same view).
  RunResult enhance(const std::string& input, const std::string& database, int runs = 1) const;

  // One of the command-line programs (`bndb-create`, `bndb-analysis-update`) with `arguments`,
  // with the session's user and install directories.
  RunResult tool(const std::string& name, const std::vector<std::string>& arguments) const;

  // A path for a file of this session.
  std::string file(const std::string& name) const { return (root_ / "work" / name).string(); }

private:
  // Runs `program` with `arguments` in the session's host directories; its standard error and
  // output make the log.
  RunResult run(const std::string& program, const std::string& arguments) const;

  std::filesystem::path root_;
};

// Whether `run` is the command's run on an Android object without the JNI type library in the
// session: the command went to its end, and the only errors it logged are the library's absence and
// the JNI prototypes that cannot be parsed without it, which fail bnrun's run (exit code 1).
testing::AssertionResult ran_without_jni_library(const RunResult& run);

// The database opened through the host API (analysis off, as saved); closed by CloseView.
BinaryNinja::Ref<BinaryNinja::BinaryView> open_database(const std::string& path);

// Closes the view's file when it goes out of scope.
class ViewCloser {
public:
  explicit ViewCloser(BinaryNinja::Ref<BinaryNinja::BinaryView> view) : view_(std::move(view)) {}
  ~ViewCloser() {
    if (view_) view_->GetFile()->Close();
  }
  ViewCloser(const ViewCloser&) = delete;
  ViewCloser& operator=(const ViewCloser&) = delete;

private:
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

// Text of the type of the data variable at `address`, empty when there is none.
std::string variable_type(BinaryNinja::BinaryView& view, uint64_t address);
// Raw name of the symbol at `address`, empty when there is none.
std::string symbol_name(BinaryNinja::BinaryView& view, uint64_t address);
// `size` bytes at `address` as a little-endian number.
uint64_t read_word(BinaryNinja::BinaryView& view, uint64_t address, size_t size);

}  // namespace analysis_elf_test
