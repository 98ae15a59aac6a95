// ringmarch-admin run as the sysop or cron runs it: its exit statuses and
// output on real files, and a remove while a door is visiting.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "process.h"
#include "visit_rig.h"

namespace {

// The initial -1 is none of the exit statuses the tests expect (0, 1 and 2), so a run that yields
// no status cannot pass for a real result.
struct Ran {
  int status = -1;
  std::string out, err;
};

// Binary mode keeps the \r\n line ends, which the byte-for-byte comparisons below rely on. A file
// that cannot be opened reads as an empty string.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The tool in `dir` with `input` on its stdin, waited for with a deadline.
Ran Admin(const fs::path& dir, std::vector<std::string> args, const std::string& input = "") {
  const fs::path in = dir / ".admin-in", out = dir / ".admin-out", err = dir / ".admin-err";
  // The unnamed stream closes at the end of this statement, so the input is on disk before it is
  // reopened for reading.
  std::ofstream(in, std::ios::binary) << input;
  Launch launch{RINGMARCH_ADMIN_BINARY, std::move(args), dir};
  launch.stdinFd = ::open(in.c_str(), O_RDONLY | O_CLOEXEC);
  // Output goes to files, not pipes: the loop below only polls for the child's end, and a full
  // pipe that nobody reads would block the child until the deadline.
  launch.stdoutFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  launch.stderrFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Ran ran;
  {
    Process p(launch);
    const auto deadline = std::chrono::steady_clock::now() + kScreenDeadline;
    while (p.running() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // polling the child's end
    // A non-fatal check, so a run past the deadline still gets its descriptors closed and its
    // scratch files removed.
    EXPECT_FALSE(p.running()) << "ringmarch-admin did not end";
    ran.status = p.status().value_or(-1);
  }
  for (int fd : {launch.stdinFd, launch.stdoutFd, launch.stderrFd}) ::close(fd);
  ran.out = Slurp(out);
  ran.err = Slurp(err);
  for (const fs::path& p : {in, out, err}) fs::remove(p);
  return ran;
}

// Builds the list's exact bytes, padded to ten entries: one entry of 1000 for Ann Lee gives the
// header, " 1000 ,Ann Lee" and nine " 0 ,NO NAME" lines. More than ten entries would not be cut.
std::string TopTen(const std::vector<std::pair<int, std::string>>& entries) {
  std::string list = "RGM31.BLT\r\n";
  for (const auto& [score, name] : entries)
    list += " " + std::to_string(score) + " ," + name + "\r\n";
  for (std::size_t i = entries.size(); i < 10; ++i) list += " 0 ,NO NAME\r\n";
  return list;
}

// The steps share one directory and build on each other: the repair must follow the check that
// finds the bulletin wanting, and the refused remove comes last, with the record still in place.
TEST(AdminProgram, StatusesAndOutputOnRealFiles) {
  Visit visit;
  // A game nobody has played yet: a nightly `check || mail sysop` stays quiet.
  Ran fresh = Admin(visit.dir(), {"check"});
  EXPECT_EQ(fresh.status, 0) << fresh.out;
  EXPECT_EQ(fresh.out, "Every game file is in order.\n");

  visit.writeFile("Users.dat", PlayerRecordBytes("ANN LEE", "5'6''", "28", "THE ACE", 180, 1000));
  visit.writeFile("RGM31.BUL", TopTen({{1000, "Ann Lee"}}));
  visit.writeFile("Heavy.dat", TitleRecordBytes("ANN LEE", 1, ""));
  const fs::path& dir = visit.dir();

  Ran list = Admin(dir, {"list"});
  EXPECT_EQ(list.status, 0) << list.err;
  EXPECT_NE(list.out.find("ANN LEE                    THE ACE"), std::string::npos) << list.out;
  EXPECT_EQ(list.err, "");

  Ran usage = Admin(dir, {"lsit"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.out, "");
  EXPECT_TRUE(usage.err.starts_with("ringmarch-admin: unknown command lsit\nusage:")) << usage.err;

  // The bulletins are missing until the top ten is rebuilt.
  Ran check = Admin(dir, {"--dir", dir.string(), "check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.out.find("RGM31.BUL: its bulletin"), std::string::npos) << check.out;
  Ran repair = Admin(dir, {"check", "--repair"});
  EXPECT_EQ(repair.status, 0) << repair.out << repair.err;
  // A second, plain check shows that the repair reached the files and was not just reported.
  EXPECT_EQ(Admin(dir, {"check"}).status, 0);

  fs::create_directory(dir / "www");
  Ran page = Admin(dir, {"export", "--html", "www"});
  EXPECT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.out + page.err, "");  // silent for cron
  EXPECT_NE(Slurp(dir / "www" / "ringmarch.html").find("<p>ANN LEE</p>"), std::string::npos);

  // Asked and not answered: nothing goes.
  Ran refused = Admin(dir, {"remove", "Ann", "Lee"});
  // Admin's default input is empty, so the question meets end of file, which counts as a no and
  // ends with status 1.
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "Remove ANN LEE (1 roster record)? [y/N] \n");
  // 66 bytes is the one roster record written above, still there.
  EXPECT_EQ(visit.readFile("Users.dat").size(), 66u);
}

TEST(AdminProgram, ARemoveWhileADoorIsVisitingLosesNeitherChange) {
  Visit visit;
  visit.writeConfig();
  visit.writeDoorSys(DoorSysLines("COM0:", "0"));
  visit.writeFile("Users.dat", PlayerRecordBytes("ANN LEE", "5'6''", "28", "THE ACE", 180, 1000));
  visit.writeFile("RGM31.BUL", TopTen({{1000, "Ann Lee"}}));
  visit.writeFile("Heavy.dat", TitleRecordBytes("ANN LEE", 1, "") + TitleRecordBytes("BO", 0, ""));
  visit.startLocal();
  Terminal& screen = visit.sysop();
  ASSERT_TRUE(visit.waitForPrompt(screen, 10, 22, "Would you like instructions? (Y/N) "));
  // The door has read the list and the ladder for its opening screen.
  EXPECT_EQ(screen.trimmedRow(4), std::string(35, ' ') + "Ann Lee");

  // The door is waiting at its first question with the old list already read, so the files change
  // underneath it. --yes skips the confirmation.
  Ran removed = Admin(visit.dir(), {"remove", "--ladder", "--yes", "ANN LEE"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_EQ(removed.out + removed.err,
            "Removed ANN LEE: 1 roster record, 1 ladder record; the belt is BO's\n");

  screen.send("N");
  ASSERT_TRUE(Enrol(visit, screen, screen));
  ASSERT_TRUE(PlayToWin(visit, screen, screen));
  ASSERT_TRUE(visit.waitFor("the top ten list", [&] {
    return screen.rowContains(1, "Ringmarch Top Ten Scores") &&
           screen.rowContains(23, "Press <ENTER> to Continue");
  }));
  screen.send("\r");
  ASSERT_TRUE(visit.waitForPrompt(screen, 12, 23, "Would you like to log off (y/n)? "));
  screen.send("N");
  ASSERT_TRUE(visit.waitForExit());
  EXPECT_EQ(visit.process().status(), 0);

  // Both changes must survive: Ann's record stays gone and the new player's is added.
  EXPECT_EQ(visit.readFile("Users.dat"),
            PlayerRecordBytes("JOE TESTER", "5'11''", "30", "THE CRUSHER", 225, 500));
  // Had the door saved the list it read at the start, Ann Lee's 1000 would be back above Joe's
  // 500.
  EXPECT_EQ(visit.readFile("RGM31.BUL"), TopTen({{500, "Joe Tester"}}));
  EXPECT_EQ(visit.readFile("Heavy.dat"), TitleRecordBytes("BO", 1, ""));
  EXPECT_EQ(Admin(visit.dir(), {"check"}).status, 0);
}

}  // namespace
