#include "tool_runner.h"

#include "commands.h"

namespace tools_test {

std::string tool_path(const std::string& name) { return std::string(ZB_TOOLS_DIR) + "/" + name; }
std::string fixture(const std::string& name) { return std::string(ZB_TOOLS_FIXTURE_DIR) + "/" + name; }

ToolTest::ToolTest() { fs::create_directories(user_ / "plugins"); }

zbtest::ProcessResult ToolTest::run(const std::string& tool, const std::vector<std::string>& args,
                                    std::map<std::string, std::string> env, const fs::path& cwd) {
  env.emplace("BN_USER_DIRECTORY", user_.path().string());
  env.emplace("BN_INSTALL_DIRECTORY", install_.path().string());
  env.emplace("BN_UI_ENABLED", "");
  std::vector<std::string> argv{tool_path(tool)};
  argv.insert(argv.end(), args.begin(), args.end());
  if (cwd.empty()) return zbtest::run_process(argv, env);
  // The runner has no working-directory option: a shell changes into it and then runs the tool.
  std::string command = "cd " + zbtest::quoted(cwd.string()) + " && exec";
  for (const std::string& a : argv) command += " " + zbtest::quoted(a);
  return zbtest::run_process({"/bin/sh", "-c", command}, env);
}

void ToolTest::add_refused_plugin() {
  fs::copy_file(ZB_REFUSED_PLUGIN, user_ / "plugins" / "refused_plugin.so");
}

bool ToolTest::core_started(const zbtest::ProcessResult& result) {
  return result.err.find("refused_plugin.so") != std::string::npos;
}

fs::path ToolTest::create_database(const std::string& binary, const std::string& name) {
  const fs::path output = work_ / name;
  const auto result = run("bndb-create", {binary, output.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(fs::exists(output)) << result.err;
  return output;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace tools_test
