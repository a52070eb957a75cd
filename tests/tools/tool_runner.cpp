/*
 * Launches the built tools as child processes for the tests, each ToolTest owning a user, an
 * install and a work folder. run and run_with_file_size_limit both go through run_with_prefix,
 * which points the host at the test's folders through environment variables, resolves the tool to
 * its build path and runs it directly, or through /bin/sh when a prefix must run first. Helpers
 * create databases, split logs into lines and snapshot folders for before-and-after comparisons.
 */
#include "tool_runner.h"

#include "commands.h"

namespace tools_test {

std::string tool_path(const std::string& name) { return std::string(ZB_TOOLS_DIR) + "/" + name; }
std::string fixture(const std::string& name) { return std::string(ZB_TOOLS_FIXTURE_DIR) + "/" + name; }

// The plug-in folder must exist before add_refused_plugin copies into it or tests link plug-ins
// there.
ToolTest::ToolTest() { fs::create_directories(user_ / "plugins"); }

namespace {

// A shell command that runs `argv` after `prefix` ("cd DIR && exec", ...).
std::vector<std::string> shell_command(const std::string& prefix, const std::vector<std::string>& argv) {
  std::string command = prefix;
  // Each argument is quoted so spaces survive the shell; the prefix ends in exec, so the exit code
  // is the tool's, not the shell's.
  for (const std::string& a : argv) command += " " + zbtest::quoted(a);
  return {"/bin/sh", "-c", command};
}

}  // namespace

zbtest::ProcessResult ToolTest::run(const std::string& tool, const std::vector<std::string>& args,
                                    std::map<std::string, std::string> env, const fs::path& cwd) {
  // The runner has no working-directory option: a shell changes into it and then runs the tool.
  return run_with_prefix(cwd.empty() ? "" : "cd " + zbtest::quoted(cwd.string()) + " && exec", tool, args,
                         std::move(env));
}

zbtest::ProcessResult ToolTest::run_with_file_size_limit(const std::string& tool,
                                                         const std::vector<std::string>& args, uint64_t bytes) {
  // SIGXFSZ ignored (kept across exec) turns a write past the limit into an EFBIG error.
  const std::string limit = std::to_string(bytes);
  // Soft and hard limits are both set to `bytes`, so the tool cannot raise its own limit.
  return run_with_prefix("trap '' XFSZ && exec prlimit --fsize=" + limit + ":" + limit, tool, args, {});
}

zbtest::ProcessResult ToolTest::run_with_prefix(const std::string& shell_prefix, const std::string& tool,
                                                const std::vector<std::string>& args,
                                                std::map<std::string, std::string> env) {
  // emplace leaves keys the caller already set, so a caller's value wins over these defaults.
  env.emplace("BN_USER_DIRECTORY", user_.path().string());
  env.emplace("BN_INSTALL_DIRECTORY", install_.path().string());
  env.emplace("BN_UI_ENABLED", "");
  std::vector<std::string> argv{tool_path(tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  // An empty prefix runs the tool without any shell in between.
  return zbtest::run_process(shell_prefix.empty() ? argv : shell_command(shell_prefix, argv), env);
}

void ToolTest::add_refused_plugin() {
  fs::copy_file(ZB_REFUSED_PLUGIN, user_ / "plugins" / "refused_plugin.so");
}

bool ToolTest::core_started(const zbtest::ProcessResult& result) {
  // Only meaningful after add_refused_plugin; without it this is false even when the core started.
  return result.err.find("refused_plugin.so") != std::string::npos;
}

fs::path ToolTest::create_database(const std::string& binary, const std::string& name) {
  const fs::path output = work_ / name;
  // EXPECT rather than ASSERT: the test goes on and the path is returned even if creation failed.
  const auto result = run("bndb-create", {binary, output.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::exists(output)) << result.err;
  return output;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Example: "a\n\nb" gives {"a", "", "b"}, "a\n" gives {"a"} with no empty last line, and empty
  // text gives no lines.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::map<std::string, std::string> folder_snapshot(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Checked before is_directory, which follows links, so a link to a folder is recorded as a
    // link.
    if (entry.is_symlink())
      out[name] = "link to " + fs::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      out[name] = "folder";
    else
      out[name] = "file: " + zbtest::read_file(entry.path());
  }
  return out;
}

}  // namespace tools_test
