/*
 * Sets up a throwaway host environment for each test and runs programs in it through the shell.
 * The constructor makes a randomly named temporary root with user, install and work directories
 * and links the analysis plug-in into the user plugins folder. Every command then runs with the
 * host's user and install directories pointed there, and the destructor removes the whole tree.
 * Results come back as the combined output plus an exit status parsed from a marker the shell
 * appends.
 */
#include "user_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>

#include "commands.h"

namespace analysis_elf_test {

namespace fs = std::filesystem;
using namespace BinaryNinja;

UserSession::UserSession() {
  std::random_device rd;
  // Two random numbers in the name keep concurrent sessions apart.
  root_ = fs::temp_directory_path() / ("analysis_elf_" + std::to_string(rd()) + std::to_string(rd()));
  fs::create_directories(root_ / "user" / "plugins");
  fs::create_directories(root_ / "install");
  fs::create_directories(root_ / "work");
  const fs::path plugin = fs::path(ZB_ANALYSIS_PLUGIN);
  // A symlink, so the session runs the built plug-in in place.
  fs::create_symlink(plugin, root_ / "user" / "plugins" / plugin.filename());
}

UserSession::~UserSession() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void UserSession::install_jni_library() const {
  Ref<Platform> platform = Platform::GetByName("linux-aarch64");
  ASSERT_TRUE(platform);
  std::map<QualifiedName, Ref<Type>> types, variables, functions;
  std::string errors;
  // The linux subdirectory is on the include path for the platform header that jni.h includes.
  ASSERT_TRUE(platform->ParseTypesFromSourceFile(std::string(JNI_HEADER_DIR) + "/jni.h", types, variables, functions,
                                                 errors, {std::string(JNI_HEADER_DIR) + "/linux"}))
      << errors;
  Ref<TypeLibrary> library = new TypeLibrary(platform->GetArchitecture(), "JNI");
  // Parsed functions become named objects and types become named types; parsed variables are not
  // added to the library.
  for (const auto& [name, type] : functions) library->AddNamedObject(name, type);
  for (const auto& [name, type] : types) library->AddNamedType(name, type);
  library->AddPlatform(platform);
  library->Finalize();
  fs::create_directories(root_ / "user" / "aarch64");
  // This is the user-directory path that the plug-in's "Can't find typelib" message names.
  ASSERT_TRUE(library->WriteToFile((root_ / "user" / "aarch64" / "android-jni.bntl").string()));
}

RunResult UserSession::enhance(const std::string& input, const std::string& database, int runs) const {
  std::string arguments;
  // Each --run repeats the command on the same view before the database is saved.
  for (int i = 0; i < runs; ++i) arguments += "--run 'ZUVO\\Enhance Analysis' ";
  return run(BNRUN_EXE, arguments + "--save-db " + zbtest::quoted(database) + " " + zbtest::quoted(input));
}

RunResult UserSession::tool(const std::string& name, const std::vector<std::string>& arguments) const {
  std::string line;
  for (const std::string& argument : arguments) line += zbtest::quoted(argument) + " ";
  return run((fs::path(ZB_TOOLS_DIR) / name).string(), line);
}

RunResult UserSession::run(const std::string& program, const std::string& arguments) const {
  const std::string command = "BN_USER_DIRECTORY=" + zbtest::quoted((root_ / "user").string()) +
                              " BN_INSTALL_DIRECTORY=" + zbtest::quoted((root_ / "install").string()) +
                              " BN_UI_ENABLED= " + zbtest::quoted(program) + " " + arguments + " 2>&1; echo \"exit=$?\"";
  std::string out = zbtest::run_command(command);
  RunResult result;
  // rfind takes the last marker, so earlier output containing "exit=" is ignored. Without a
  // marker, exit_code stays -1 and the log is kept whole.
  const size_t marker = out.rfind("exit=");
  if (marker != std::string::npos) {
    result.exit_code = std::stoi(out.substr(marker + 5));
    out.resize(marker);
  }
  result.log = std::move(out);
  return result;
}

testing::AssertionResult ran_without_jni_library(const RunResult& run) {
  static const std::vector<std::string> expected_errors = {
      "[error] zuvo-analysis-plugin: Can't find typelib: aarch64/android-jni.bntl",
      "[error] zuvo-analysis-plugin: Can't parse JNI_OnLoad prototype: ",
      "[error] zuvo-analysis-plugin: Can't parse JNIEnv: ",
      "[error] Plug-in command 'ZUVO\\Enhance Analysis' logged an error",
  };
  // Exit code 1 is required because the expected library errors make bnrun fail the run.
  if (run.exit_code != 1) return testing::AssertionFailure() << "exit code " << run.exit_code;
  if (run.log.find(expected_errors.front()) == std::string::npos)
    return testing::AssertionFailure() << "no message about the missing JNI type library";
  std::istringstream lines(run.log);
  for (std::string line; std::getline(lines, line);) {
    // Only [error] and [alert] lines are checked, and each must start with one of the expected
    // prefixes.
    if (!line.starts_with("[error] ") && !line.starts_with("[alert] ")) continue;
    const bool expected = std::any_of(expected_errors.begin(), expected_errors.end(),
                                      [&](const std::string& start) { return line.starts_with(start); });
    if (!expected) return testing::AssertionFailure() << "unexpected error: " << line;
  }
  return testing::AssertionSuccess();
}

Ref<BinaryView> open_database(const std::string& path) { return Load(path, false, "{}"); }

std::string variable_type(BinaryView& view, uint64_t address) {
  DataVariable var;
  if (!view.GetDataVariableAtAddress(address, var) || !var.type.GetValue()) return "";
  return var.type.GetValue()->GetString();
}

std::string symbol_name(BinaryView& view, uint64_t address) {
  // The internal namespace is tried first, then the default one.
  Ref<Symbol> symbol = view.GetSymbolByAddress(address, NameSpace("BNINTERNALNAMESPACE"));
  if (!symbol) symbol = view.GetSymbolByAddress(address, NameSpace());
  return symbol ? symbol->GetRawName() : "";
}

uint64_t read_word(BinaryView& view, uint64_t address, size_t size) {
  std::vector<uint8_t> bytes = view.ReadBuffer(address, size);
  uint64_t value = 0;
  // Little-endian. If fewer bytes are read than asked for, the value is built from those alone.
  for (size_t i = 0; i < bytes.size(); ++i) value |= uint64_t{bytes[i]} << (8 * i);
  return value;
}

}  // namespace analysis_elf_test
