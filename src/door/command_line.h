// The program's arguments: the options, then the command tail (the
// configuration path and the optional "/N") that DoorInit reads. Parsing
// only: main prints the texts and picks the exit status.
#pragma once

#include <string>

namespace ringmarch {

struct CommandLine {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::string port;  // --port DEVICE
  bool stdio = false;
  bool noConsole = false;
  bool connect = false;  // --connect [HOST:]PORT
  std::string connectHost, connectPort;
  bool telnet = false;
  bool utf8 = false;       // --charset utf8
  std::string tail;        // the arguments after the options, joined by blanks
  std::string error;       // Error: what is wrong
  bool showUsage = false;  // Error: the usage text follows the message
};

// Options come first; the first argument that is not one is CONFIG, which
// only "/N" may follow. Any other argument after it is an error, one
// beginning with "-" too.
CommandLine ParseCommandLine(int argc, const char* const* argv);

}  // namespace ringmarch
