#pragma once
// Running "ZUVO\Enhance Analysis" as a user does: bnrun with the plug-in in a temporary user
// directory, the result saved as a database and opened again through the host API.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "binaryninjaapi.h"
#include "test_support.h"

namespace analysis_test {

inline constexpr const char* ENHANCE = "ZUVO\\Enhance Analysis";

// A view opened from a file or database, closed when the object goes.
class OpenView {
public:
  OpenView() = default;
  explicit OpenView(BinaryNinja::Ref<BinaryNinja::BinaryView> view) : view_(std::move(view)) {}
  OpenView(OpenView&& o) noexcept : view_(std::move(o.view_)) {}
  OpenView& operator=(OpenView&& o) noexcept;
  ~OpenView() { close(); }

  BinaryNinja::BinaryView* operator->() const { return view_.GetPtr(); }
  BinaryNinja::BinaryView& operator*() const { return *view_; }
  BinaryNinja::BinaryView* get() const { return view_.GetPtr(); }
  explicit operator bool() const { return bool(view_); }

private:
  void close();
  BinaryNinja::Ref<BinaryNinja::BinaryView> view_;
};

// A user directory holding the analysis plug-in, and bnrun runs against it.
class EnhanceRunner {
public:
  EnhanceRunner();

  // bnrun with `args` before FILE; standard error carries the plug-in's log.
  zbtest::ProcessResult bnrun(const std::vector<std::string>& args, const std::string& file) const;
  // Runs the command `times` times on `file` in one bnrun and saves the view as `db_name` in the
  // work directory; returns the run, whose standard error holds the plug-in's log from debug level,
  // and leaves the database's path in `db`.
  zbtest::ProcessResult enhance(const std::string& file, std::string& db, int times = 1,
                                const std::string& db_name = "out.bndb") const;
  const std::filesystem::path& work() const { return work_.path(); }

private:
  zbtest::TempDir user_, install_, work_;
};

// The lines of bnrun's standard error that the system's own loggers ("zuvo-...") wrote into the
// host log, as "[level] logger: text" (the first line of a message that has several).
std::vector<std::string> system_messages(const std::string& err);

// The system's messages of a run in which the plug-in had nothing to say about the file.
inline const std::vector<std::string> ONLY_REGISTERED{"[info] zuvo-analysis-plugin: ZUVO analysis plugin registered"};

// Opens a database (or file) without running the core's analysis.
OpenView open_database(const std::string& path);

// Every data variable of the view with the name of its data symbol ("" when none).
struct NamedVariable {
  uint64_t address = 0;
  std::string name;
  BinaryNinja::Ref<BinaryNinja::Type> type;
};
std::vector<NamedVariable> named_variables(BinaryNinja::BinaryView& view);

// Start address -> platform name of every user function of the view.
std::map<uint64_t, std::string> user_functions(BinaryNinja::BinaryView& view);

// The symbol at `address` in the internal name space the analysis names its data in.
BinaryNinja::Ref<BinaryNinja::Symbol> internal_symbol(BinaryNinja::BinaryView& view, uint64_t address);

}  // namespace analysis_test
