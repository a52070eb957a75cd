#pragma once
// Command line of bnrun.
#include <optional>
#include <string>
#include <vector>

namespace bnrun {

struct Options {
  std::string file;                 // the binary to open; may be empty with --list
  bool list = false;                // list the plug-in commands
  std::vector<std::string> run;     // commands to run, in order
  std::optional<std::string> answer_save;  // the save dialog's answer; none: cancel
  bool ui = true;                   // report the user interface as enabled (--ui / --headless)
  bool analysis = true;             // analyse the view after opening (--analysis / --no-analysis)
  bool verbose = false;             // host log from debug level
  std::optional<std::string> save_db;  // save the view as a database there after the commands ran
};

// The parsed options, or an error text.
struct ParseResult {
  std::optional<Options> options;
  std::string error;
  bool help = false;
};

ParseResult parse_options(const std::vector<std::string>& args);
std::string usage();

}  // namespace bnrun
