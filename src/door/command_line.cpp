#include "door/command_line.h"

#include "platform/line.h"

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
    } else if (a == "--connect") {
      if (i + 1 >= argc) return Failed("--connect needs a port or HOST:PORT", true);
      const std::string address = argv[++i];
      if (!ParseConnectAddress(address, result.connectHost, result.connectPort))
        return Failed("--connect " + address + ": not a port or HOST:PORT", true);
      result.connect = true;
    } else if (a == "--telnet") {
      result.telnet = true;
    } else if (a == "--charset") {
      if (i + 1 >= argc) return Failed("--charset needs cp437 or utf8", true);
      const std::string set = argv[++i];
      if (set != "cp437" && set != "utf8" && set != "utf-8")
        return Failed("--charset " + set + ": not cp437 or utf8", true);
      result.utf8 = set != "cp437";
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
  if (result.connect && (result.stdio || !result.port.empty()))
    return Failed("--connect excludes --port and --stdio", true);
  if (result.telnet && !result.stdio && !result.connect)
    return Failed("--telnet needs --stdio or --connect", true);
  for (; i < argc; ++i) {
    // A configuration file whose name begins with "-" is named as ./-name.
    if (argv[i][0] == '-') return Failed(std::string(argv[i]) + " after CONFIG", true);
    result.tail += (result.tail.empty() ? "" : " ") + std::string(argv[i]);
  }
  return result;
}

}  // namespace ringmarch
