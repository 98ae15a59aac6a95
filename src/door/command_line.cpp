#include "door/command_line.h"

namespace ringmarch {

namespace {

CommandLine Failed(std::string what, bool showUsage) {
  CommandLine result;
  result.action = CommandLine::Action::Error;
  result.error = std::move(what);
  result.showUsage = showUsage;
  return result;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine result;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      result.action = CommandLine::Action::Help;
      return result;
    }
    if (a == "--version") {
      result.action = CommandLine::Action::Version;
      return result;
    }
    if (a == "--port") {
      if (i + 1 >= argc) return Failed("--port needs a device (try --help)", false);
      result.port = argv[++i];
    } else if (a == "--stdio") {
      result.stdio = true;
    } else if (a == "--no-console") {
      result.noConsole = true;
    } else if (!a.empty() && a[0] == '-') {
      return Failed("unknown option " + a, true);
    } else {
      break;
    }
  }
  if (result.stdio && !result.port.empty())
    return Failed("--port and --stdio exclude each other (try --help)", false);
  for (; i < argc; ++i) {
    // A configuration file whose name begins with "-" is named as ./-name.
    if (argv[i][0] == '-') return Failed(std::string(argv[i]) + " after CONFIG", true);
    result.tail += (result.tail.empty() ? "" : " ") + std::string(argv[i]);
  }
  return result;
}

}  // namespace ringmarch
