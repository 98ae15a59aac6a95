// The command line: any arguments give one action; a visit's arguments
// never hold two lines at once (--port, --stdio, --connect) nor --telnet
// without a socket line, and its tail holds no option; the tail
// then parses as a configuration path and an interrupt line.
//
// Input: the arguments, separated by NUL bytes.
#include "door/command_line.h"
#include "door/lifecycle.h"
#include "fuzz_support.h"
#include "platform/text.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  auto args = SplitAtNul(AsText(data, size), 17);
  // An argument ends at its NUL, the last one too.
  for (std::string& a : args) a = a.c_str();
  std::vector<const char*> argv{"ringmarch"};
  std::size_t given = args.size();
  while (given > 0 && args[given - 1].empty()) --given;
  for (std::size_t i = 0; i < given; ++i) argv.push_back(args[i].c_str());
  const int argc = static_cast<int>(argv.size());
  argv.push_back(nullptr);

  const CommandLine cmd = ParseCommandLine(argc, argv.data());
  const CommandLine again = ParseCommandLine(argc, argv.data());
  Check(cmd.action == again.action && cmd.tail == again.tail && cmd.port == again.port,
        "the same arguments parsed differently");
  switch (cmd.action) {
    case CommandLine::Action::Error:
      Check(!cmd.error.empty(), "an error without its text");
      break;
    case CommandLine::Action::Run: {
      Check(!(cmd.stdio && !cmd.port.empty()), "--port and --stdio together");
      Check(!cmd.connect || (!cmd.stdio && cmd.port.empty() && !cmd.connectPort.empty()),
            "--connect with another line, or without a port");
      Check(!cmd.telnet || cmd.stdio || cmd.connect, "--telnet without a socket line");
      // The tail is the last arguments joined, none of them an option.
      bool found = false;
      std::string joined;
      for (std::size_t k = given + 1; k-- > 0 && !found;) {
        joined.clear();
        bool options = false;
        for (std::size_t i = k; i < given; ++i) {
          joined += (joined.empty() ? "" : " ") + args[i];
          options = options || args[i].starts_with("-");
        }
        found = joined == cmd.tail && !options;
      }
      Check(found, "the tail is not the last arguments, or holds an option");
      const CommandTail tail = ParseCommandTail(cmd.tail);
      Check(tail.irq >= 0 && tail.irq <= 9, "an interrupt line of more than a digit");
      break;
    }
    default:
      break;
  }
  return 0;
}
