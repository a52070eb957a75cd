#include "options.h"

namespace bnrun {

std::string usage() {
  return "usage: bnrun [options] FILE\n"
         "  --list              list the plug-in commands (name and description)\n"
         "  --run NAME          run the plug-in command NAME on the view (repeatable, in order)\n"
         "  --answer-save PATH  answer the save dialog with PATH (default: cancel)\n"
         "  --headless          run as a host without a user interface: the plug-ins then log straight to\n"
         "                      standard error, past the host log, so their errors cannot fail the run\n"
         "  --ui                report the host user interface as enabled (the default; the plug-ins log\n"
         "                      into the host log); the last of --ui and --headless holds\n"
         "  --verbose           show the host log from debug level (default: from info)\n"
         "  --analysis          analyse the file once it is open (default)\n"
         "  --no-analysis       open the file without analysing it\n"
         "  --save-db PATH      save the view as a database at PATH after the commands ran\n"
         "  --help              show this text\n"
         "Plug-ins are the *.so files of <install>/plugins, then of <user>/plugins: <install> is\n"
         "$BN_INSTALL_DIRECTORY (default: the folder of the core library), <user> is $BN_USER_DIRECTORY\n"
         "(default: $HOME/.binaryninja).\n"
         "Exit code: 0 when every command ran, 1 when a command is unknown, not valid for the view, failed\n"
         "or logged an error, or the file could not be opened or saved, 2 for a bad command line. An\n"
         "unknown, not valid or failed command ends the run; one that logged an error does not. A command\n"
         "logged an error when a message at error level reached the host log while it ran.\n";
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  Options options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        result.error = "option " + arg + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      result.help = true;
      return result;
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--run") {
      std::string name;
      if (!value(name)) return result;
      options.run.push_back(name);
    } else if (arg == "--answer-save") {
      std::string path;
      if (!value(path)) return result;
      options.answer_save = path;
    } else if (arg == "--save-db") {
      std::string path;
      if (!value(path)) return result;
      options.save_db = path;
    } else if (arg == "--ui") {
      options.ui = true;
    } else if (arg == "--headless") {
      options.ui = false;
    } else if (arg == "--verbose") {
      options.verbose = true;
    } else if (arg == "--analysis") {
      options.analysis = true;
    } else if (arg == "--no-analysis") {
      options.analysis = false;
    } else if (arg == "--") {
      if (i + 1 < args.size()) options.file = args[++i];
      if (i + 1 < args.size()) {
        result.error = "only one FILE may be given";
        return result;
      }
    } else if (!arg.empty() && arg[0] == '-') {
      result.error = "unknown option " + arg;
      return result;
    } else if (options.file.empty()) {
      options.file = arg;
    } else {
      result.error = "only one FILE may be given";
      return result;
    }
  }
  if (options.file.empty() && options.save_db) {
    result.error = "--save-db needs a FILE";
    return result;
  }
  if (options.file.empty() && !options.run.empty()) {
    result.error = "--run needs a FILE";
    return result;
  }
  if (options.file.empty() && !options.list) {
    result.error = "no FILE given";
    return result;
  }
  result.options = options;
  return result;
}

}  // namespace bnrun
