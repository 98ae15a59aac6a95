/*
 * Calls RunAdmin with ready-made argument lists and checks the exit status together with what
 * lands on the two output streams. Each case has a fresh AdminDir, which supplies the game's
 * directory, the clock and the streams, so no case sees another's files. Usage errors, help and
 * failures are compared by their text; game files replaced by FIFOs are tried in a child with a
 * time limit, since a hang would otherwise stop the whole test run.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "admin/commands.h"
#include "admin_fixture.h"
#include "deadline.h"

using namespace ringmarch;

namespace {

// `why` is the exact text between the program's name and the line end before the usage.
struct UsageCase {
  std::vector<std::string> args;
  std::string why;
};

TEST(AdminCommandLine, UsageErrorsSayWhyThenTheUsageWithStatusTwo) {
  const std::vector<UsageCase> cases = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command frobnicate"},
      {{"list", "--ansi"}, "unknown option --ansi for list"},
      {{"top", "extra"}, "too many arguments for top"},
      {{"remove"}, "remove needs a NAME"},
      {{"remove", "--ladder"}, "remove needs a NAME"},
      {{"export"}, "export needs --html DIR"},
      {{"export", "--html"}, "--html needs a directory"},
      {{"--dir"}, "--dir needs a directory"},
  };
  for (const UsageCase& c : cases) {
    AdminDir d;
    // The directory goes in front of the case's own arguments, so each case also has an option
    // before its command.
    std::vector<std::string> args = {"--dir", d.t.dir.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // This case is run bare, so that the lone --dir is the whole command line.
    if (c.args == std::vector<std::string>{"--dir"}) args = c.args;
    EXPECT_EQ(RunAdmin(args, d.t.clock, d.io), 2) << c.why;
    EXPECT_TRUE(d.err.str().starts_with("ringmarch-admin: " + c.why + "\nusage: ringmarch-admin"))
        << d.err.str();
    EXPECT_EQ(d.out.str(), "");
  }
}

TEST(AdminCommandLine, HelpOnStdoutAndFailuresInOneLineWithStatusOne) {
  AdminDir d;
  EXPECT_EQ(RunAdmin({"--help"}, d.t.clock, d.io), 0);
  EXPECT_TRUE(d.out.str().starts_with("usage: ringmarch-admin")) << d.out.str();
  // Empties the stream's text, so the next comparison sees only what the next call writes.
  d.out.str("");
  EXPECT_EQ(RunAdmin({"--dir", (d.t.dir / "none").string(), "list"}, d.t.clock, d.io), 1);
  EXPECT_EQ(d.err.str(),
            "ringmarch-admin: " + (d.t.dir / "none").string() + ": no such directory\n");
  d.err.str("");
  // Nobody has won here, so there is neither a bulletin nor a list to fall back on, and the
  // message names both.
  EXPECT_EQ(RunAdmin({"--dir", d.t.dir.string(), "top"}, d.t.clock, d.io), 1);
  EXPECT_EQ(d.err.str(), "ringmarch-admin: " + (d.t.dir / "RGM31.BLT").string() +
                             " is missing, and so is " + (d.t.dir / "RGM31.BUL").string() + "\n");
}

// A game file that is no regular file stops the tool at once with status 1
// and a line naming it, as it stops the door: a FIFO for the list would have
// kept `top` waiting in open() for ever, and the others were taken for
// files not there.
TEST(AdminCommandLine, AGameFileThatIsNoRegularFileIsNamedAndEndsWithStatusOne) {
  struct Case {
    const char* file;
    std::vector<std::string> command;
  };
  const Case cases[] = {
      {"RGM31.BUL", {"top"}},
      {"Users.dat", {"list"}},
      {"Heavy.dat", {"list", "--ladder"}},
      {"Users.dat", {"check"}},
  };
  for (const Case& c : cases) {
    AdminDir d;
    d.win("Joe Tester", 500);
    const fs::path file = d.t.dir / c.file;
    fs::remove(file);
    // Takes the place of the regular file the win may have left under the same name.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::vector<std::string> args{"--dir", d.t.dir.string()};
    args.insert(args.end(), c.command.begin(), c.command.end());
    testing::internal::CaptureStderr();
    // The result is empty if the child hasn't ended within five seconds, which the ASSERT below
    // turns into a failure.
    const auto status =
        RunInChildWithin(std::chrono::seconds(5), [&] { return RunAdmin(args, d.t.clock, d.io); });
    const std::string told = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(status) << c.file << ": not ended at once";
    EXPECT_EQ(*status, 1) << c.file;
    // The line comes on the process's own stderr and begins with the test program's name, not on
    // io.err after "ringmarch-admin".
    EXPECT_EQ(told, "admin_tests: " + file.string() + ": not a regular file\n") << c.file;
  }
}

TEST(AdminCommandLine, ANameInSeveralWordsAndOptionsAnywhere) {
  AdminDir d;
  d.win("Joe Tester", 500);
  // --dir and its value stand between the two words of the name, and --yes comes last; what is
  // left must still join to "Joe Tester".
  EXPECT_EQ(
      RunAdmin({"remove", "Joe", "--dir", d.t.dir.string(), "Tester", "--yes"}, d.t.clock, d.io), 0)
      << d.err.str();
  // His was the only record, so the roster is left there but empty.
  EXPECT_EQ(d.file("Users.dat"), "");
}

}  // namespace
