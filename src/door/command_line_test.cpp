/*
 * Runs ParseCommandLine over tables of argument lists, one table each for plain runs, for errors
 * and for the connection and character set options. Each row goes through Parse, which supplies
 * the program name, and the result is compared field by field. No state passes from one row to the
 * next, so rows can be added or moved freely.
 */
#include "door/command_line.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ringmarch;

namespace {

CommandLine Parse(std::vector<const char*> args) {
  // The parser starts at index 1, so without a name in front the first real argument would be
  // skipped.
  args.insert(args.begin(), "ringmarch");
  return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

// The rows that end early show the order of reading: --help wins over the --bogus behind it, and
// --version returns before the missing device of --port is noticed. The empty argument counts as
// CONFIG, which makes the --stdio after it an error.
TEST(ParseCommandLine, OptionsThenTheTail) {
  using A = CommandLine::Action;
  struct Case {
    std::vector<const char*> args;
    A action;
    std::string port;
    bool stdio, noConsole;
    std::string tail;
  } cases[] = {
      {{}, A::Run, "", false, false, ""},
      {{"ring.cfg"}, A::Run, "", false, false, "ring.cfg"},
      {{"ring.cfg", "/2"}, A::Run, "", false, false, "ring.cfg /2"},
      {{"--port", "/dev/ttyUSB0", "--no-console", "a b", "/3"},
       A::Run,
       "/dev/ttyUSB0",
       false,
       true,
       "a b /3"},
      {{"--stdio", "ring.cfg"}, A::Run, "", true, false, "ring.cfg"},
      {{"", "--stdio"}, A::Error, "", false, false, ""},
      {{"--no-console", "--help", "--bogus"}, A::Help, "", false, true, ""},
      {{"--version", "--port"}, A::Version, "", false, false, ""},
  };
  for (const auto& c : cases) {
    const CommandLine got = Parse(c.args);
    EXPECT_EQ(got.action, c.action) << c.tail;
    // Fields are compared for Run alone; in the other rows the action is what counts.
    if (got.action != A::Run) continue;
    EXPECT_EQ(got.port, c.port);
    EXPECT_EQ(got.stdio, c.stdio);
    EXPECT_EQ(got.noConsole, c.noConsole);
    EXPECT_EQ(got.tail, c.tail);
  }
}

// Messages that already say "try --help" come without the usage text, the others with it. The full
// text is compared, so a change of wording in the parser needs the same change here.
TEST(ParseCommandLine, ErrorsSayWhatIsWrongAndWhetherTheUsageFollows) {
  struct Case {
    std::vector<const char*> args;
    std::string error;
    bool showUsage;
  } cases[] = {
      {{"--port"}, "--port needs a device (try --help)", false},
      {{"--port", "x", "--stdio", "c"},
       "--port and --stdio exclude each other (try --help)",
       false},
      {{"-x", "ring.cfg"}, "unknown option -x", true},
      {{"ring.cfg", "--stdio"}, "--stdio after CONFIG", true},
      {{"", "-"}, "- after CONFIG", true},
      // CONFIG, then only "/N".
      {{"ring.cfg", "extra"}, "extra argument extra after CONFIG", true},
      {{"ring.cfg", "/3", "extra"}, "extra argument extra after CONFIG", true},
      {{"ring.cfg", "/3", "/4"}, "extra argument /4 after CONFIG", true},
      {{"ring.cfg", "/12"}, "extra argument /12 after CONFIG", true},
      {{"--no-console", "node1.cfg", "3"}, "extra argument 3 after CONFIG", true},
      {{"--connect"}, "--connect needs a port or HOST:PORT", true},
      {{"--connect", "bbs:telnet", "c"}, "--connect bbs:telnet: not a port or HOST:PORT", true},
      {{"--connect", "23", "--stdio", "c"}, "--connect excludes --port and --stdio", true},
      {{"--port", "x", "--connect", "23", "c"}, "--connect excludes --port and --stdio", true},
      {{"--telnet", "c"}, "--telnet needs --stdio or --connect", true},
      {{"--charset"}, "--charset needs cp437 or utf8", true},
      {{"--charset", "latin1", "c"}, "--charset latin1: not cp437 or utf8", true},
  };
  for (const auto& c : cases) {
    const CommandLine got = Parse(c.args);
    EXPECT_EQ(got.action, CommandLine::Action::Error) << c.error;
    EXPECT_EQ(got.error, c.error);
    EXPECT_EQ(got.showUsage, c.showUsage) << c.error;
  }
}

// An address that is a port alone leaves the host empty, and the brackets of "[::1]:23" are gone
// from the host. Both spellings of UTF-8 set the same flag.
TEST(ParseCommandLine, TheWaysInOfTodaysBbsSoftware) {
  struct Case {
    std::vector<const char*> args;
    bool connect, telnet, utf8;
    std::string host, port;
  } cases[] = {
      {{"--connect", "2323", "c"}, true, false, false, "", "2323"},
      {{"--connect", "[::1]:23", "--telnet", "c"}, true, true, false, "::1", "23"},
      {{"--stdio", "--telnet", "--charset", "utf8", "c"}, false, true, true, "", ""},
      {{"--charset", "utf-8", "c"}, false, false, true, "", ""},
      {{"--charset", "cp437", "c"}, false, false, false, "", ""},
  };
  for (const auto& c : cases) {
    const CommandLine got = Parse(c.args);
    // A row that fails to parse stops the test here and prints the parser's message, since the
    // fields below would mean nothing.
    ASSERT_EQ(got.action, CommandLine::Action::Run) << got.error;
    EXPECT_EQ(got.connect, c.connect);
    EXPECT_EQ(got.telnet, c.telnet);
    EXPECT_EQ(got.utf8, c.utf8);
    EXPECT_EQ(got.connectHost, c.host);
    EXPECT_EQ(got.connectPort, c.port);
    // The tail holds "c" alone, which shows that the option values were consumed and not taken for
    // CONFIG.
    EXPECT_EQ(got.tail, "c");
  }
}

}  // namespace
