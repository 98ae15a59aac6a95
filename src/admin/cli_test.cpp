#include <gtest/gtest.h>

#include "admin/commands.h"
#include "admin_fixture.h"

using namespace ringmarch;

namespace {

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
    std::vector<std::string> args = {"--dir", d.t.dir.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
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
  d.out.str("");
  EXPECT_EQ(RunAdmin({"--dir", (d.t.dir / "none").string(), "list"}, d.t.clock, d.io), 1);
  EXPECT_EQ(d.err.str(),
            "ringmarch-admin: " + (d.t.dir / "none").string() + ": no such directory\n");
  d.err.str("");
  EXPECT_EQ(RunAdmin({"--dir", d.t.dir.string(), "top"}, d.t.clock, d.io), 1);
  EXPECT_EQ(d.err.str(), "ringmarch-admin: " + (d.t.dir / "RGM31.BLT").string() +
                             " is missing, and so is " + (d.t.dir / "RGM31.BUL").string() + "\n");
}

TEST(AdminCommandLine, ANameInSeveralWordsAndOptionsAnywhere) {
  AdminDir d;
  d.win("Joe Tester", 500);
  EXPECT_EQ(
      RunAdmin({"remove", "Joe", "--dir", d.t.dir.string(), "Tester", "--yes"}, d.t.clock, d.io), 0)
      << d.err.str();
  EXPECT_EQ(d.file("Users.dat"), "");
}

}  // namespace
