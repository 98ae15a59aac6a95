/*
 * Reads the arguments in one pass from left to right: options until the first argument that is
 * none, then checks on how they combine, then the rest joined into the tail. Help and Version
 * return on the spot, so later arguments go unread, while a wrong option before them still ends in
 * an error. An error comes back in a fresh result without the options read so far.
 */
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

// "/N": a slash and one digit, the serial interrupt line of old command lines.
bool IsInterruptSwitch(const std::string& a) {
  // The length test comes first: it guards both indexes and turns away "/12".
  return a.size() == 2 && a[0] == '/' && a[1] >= '0' && a[1] <= '9';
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
      // Stepping i past the value keeps the loop from reading the device as the next argument.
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
      // The check above leaves cp437 and the two spellings of UTF-8. A later --charset replaces an
      // earlier one.
      result.utf8 = set != "cp437";
    } else if (a == "--no-console") {
      result.noConsole = true;
    } else if (!a.empty() && a[0] == '-') {
      return Failed("unknown option " + a, true);
    } else {
      // i stays on this argument, so the tail loop starts with it. An empty argument ends the
      // options too.
      break;
    }
  }
  // Combinations are checked only after the last option, so their order on the command line does
  // not matter.
  if (result.stdio && !result.port.empty())
    return Failed("--port and --stdio exclude each other (try --help)", false);
  if (result.connect && (result.stdio || !result.port.empty()))
    return Failed("--connect excludes --port and --stdio", true);
  if (result.telnet && !result.stdio && !result.connect)
    return Failed("--telnet needs --stdio or --connect", true);
  // CONFIG, then at most the interrupt switch: anything more is no part of
  // the configuration's name (a path with blanks comes as one argument).
  const int config = i;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    // A configuration file whose name begins with "-" is named as ./-name.
    if (!a.empty() && a[0] == '-') return Failed(a + " after CONFIG", true);
    // "/N" counts only directly behind CONFIG: in "ring.cfg /3 /4" the "/4" stands at config + 2
    // and is refused.
    if (i > config && !(i == config + 1 && IsInterruptSwitch(a)))
      return Failed("extra argument " + a + " after CONFIG", true);
    result.tail += (result.tail.empty() ? "" : " ") + a;
  }
  return result;
}

}  // namespace ringmarch
