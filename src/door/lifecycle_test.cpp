/*
 * Runs a door's start and its end inside one test process and checks what the caller is sent, what
 * reaches stderr and what is left on disk. A test builds a fixture, writes a drop file and a
 * four-line configuration into the fixture's directory, then calls DoorInit with the
 * configuration's path. Changes to the session have to come after DoorInit, which fills it from
 * those files. DoorExit, like a start that fails, ends by throwing VisitEnd, so tests catch that
 * first and look at the fake line, screen, clock and files afterwards. The command tail parser is
 * tested by itself, without a door.
 */
#include "door/lifecycle.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

#include "door/events.h"
#include "door/guards.h"
#include "door/notices.h"
#include "door/output.h"
#include "door_fixture.h"
#include "platform/failure.h"
#include "platform/files.h"

using namespace ringmarch;

namespace {

// A DOOR.SYS of 52 lines; `port` "COM0:" makes the visit local.
std::string DoorSys(const std::string& port, const std::string& display = "Y", int lines = 52) {
  // The order is the format: tests rely on positions. Index 5 is the display switch, index 9 the
  // caller's name, index 18 the 60 minutes he has left and index 43 the 11:00 from which the
  // minutes used are counted.
  std::vector<std::string> l = {port,        "19200",
                                "8",         "1",
                                "19200",     display,
                                "N",         "N",
                                "N",         "JOHN SMITH",
                                "Dover, DE", "555-0100",
                                "555-0101",  "SECRET",
                                "100",       "12",
                                "12/19/26",  "3600",
                                "60",        "GR",
                                "24",        "N",
                                "1",         "1",
                                "12/31/99",  "5",
                                "Z",         "0",
                                "0",         "0",
                                "1024",      "01/01/70",
                                "C:\\BBS",   "C:\\BBS\\GEN",
                                "Sysop",     "Johnny",
                                "00:00",     "Y",
                                "Y",         "Y",
                                "7",         "0",
                                "12/19/26",  "11:00",
                                "12:00",     "32768",
                                "0",         "0",
                                "0",         "",
                                "0",         "0"};
  // A smaller count cuts the tail off, which is how a test gets a DOOR.SYS that is too short; 40
  // keeps indexes 0 to 39. A count above 52 would add empty lines.
  l.resize(lines);
  return JoinLines(l);
}

// A door as it stands just before DoorInit: guards installed and a fresh session holding nothing
// but the title, so whatever else a test finds in the session was put there by the start-up
// itself.
struct StartedDoor : TestDoor {
  explicit StartedDoor(Caller caller = Caller::AnsiColour, FakeClock startClock = FakeClock())
      : TestDoor(caller, std::move(startClock)) {
    InstallGuards(door);
    // Replaces whatever session the base fixture prepared. Without this, values left from it could
    // hide a field that DoorInit fails to fill.
    door.session = DoorSession{};
    door.session.DoorTitle = "Ringmarch";
  }
  // Writes the four lines ReadConfiguration requires (drop file, BBS name, sysop's first and last
  // name) and returns the path to pass as the command tail. The drop file is named by its full
  // path, so it may lie in a subdirectory, as "node1/DOOR.SYS" does.
  std::string config(const std::string& dropFile, const std::string& bbs = "Test BBS") {
    writeFile("ring.cfg", (dir / dropFile).string() + "\r\n" + bbs + "\r\nSally\r\nSysop\r\n");
    return (dir / "ring.cfg").string();
  }
};

// The switch counts when the tail ends in "/" and one digit with a blank before the "/", or when
// it is the whole tail. In "/srv/node/7" the character before the "/" is "e", so all of it stays
// the path; in "ring.cfg /35" the last character but one is "3", not "/", so the number is not
// split off.
TEST(ParseCommandTail, SlashAndOneDigitAtTheEndIsTheInterruptLine) {
  struct Case {
    std::string tail, path;
    int irq;
  } cases[] = {
      {"ring.cfg /3", "ring.cfg", 3},
      {"/3", "", 3},
      {"  /etc/bbs/ring.cfg   /4  ", "/etc/bbs/ring.cfg", 4},
      {"/etc/bbs/ring.cfg", "/etc/bbs/ring.cfg", 0},
      {"/srv/node/7", "/srv/node/7", 0},  // a "/" inside the path is the path's
      {"ring.cfg /35", "ring.cfg /35", 0},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    const CommandTail t = ParseCommandTail(c.tail);
    EXPECT_EQ(t.configPath, c.path) << c.tail;
    EXPECT_EQ(t.irq, c.irq) << c.tail;
  }
}

TEST(DoorInit, ReadsTheConfigurationAndOpensTheCallersLine) {
  StartedDoor t;
  t.writeFile("DOOR.SYS", DoorSys("COM2:"));
  // The configuration says "door.sys" while the file on disk is DOOR.SYS, so this start also
  // depends on the name being found whatever its case.
  DoorInit(t.door, t.config("door.sys") + " /3");
  const DoorSession& s = t.door.session;
  EXPECT_EQ(s.BbsName, "Test BBS");
  EXPECT_EQ(s.SysopFullName, "Sally Sysop");
  EXPECT_EQ(s.UserName, "JOHN SMITH");
  EXPECT_FALSE(s.LocalMode);
  ASSERT_TRUE(t.line.lastOpen());
  EXPECT_EQ(t.line.lastOpen()->port, 2);
  EXPECT_EQ(t.line.lastOpen()->irq, 3);
  // The drop file says 19200, yet DoorInit passes 0 for the speed and does not take the drop
  // file's rate over.
  EXPECT_EQ(t.line.lastOpen()->speed, 0);
  EXPECT_TRUE(t.door.events.keysArmed);
  EXPECT_TRUE(t.door.events.timerArmed);
  EXPECT_TRUE(t.door.events.carrierArmed);
  // The fixture's clock starts at 12:00 unless told otherwise, which is minute 720 of the day.
  EXPECT_EQ(s.DoorStartMinute, 12 * 60);
  EXPECT_EQ(t.sent(), "\x0c");  // the screen cleared; ANSI is not known yet
}

// LocalMode skips the whole block that opens the line and arms the carrier check, so nothing may
// be opened or written, not even the bytes that clear a remote caller's screen.
TEST(DoorInit, LocalVisitOpensNoLine) {
  StartedDoor t(Caller::Local);
  t.writeFile("DOOR.SYS", DoorSys("COM0:"));
  DoorInit(t.door, t.config("DOOR.SYS"));
  EXPECT_TRUE(t.door.session.LocalMode);
  EXPECT_FALSE(t.line.lastOpen());
  EXPECT_FALSE(t.door.events.carrierArmed);
  EXPECT_TRUE(t.line.writes().empty());
}

TEST(DoorInit, ALocalVisitNeedsTheSysopsTerminal) {
  // Without a terminal for the console nobody could type in a local visit;
  // a remote caller does without it.
  struct Case {
    const char* port;
    bool ends;
  } cases[] = {{"COM0:", true}, {"COM1:", false}};
  for (const auto& c : cases) {
    StartedDoor t(c.ends ? Caller::Local : Caller::AnsiColour);
    t.door.terminalMissing = true;
    t.writeFile("DOOR.SYS", DoorSys(c.port));
    const std::string dropFile = ReadFileBytes(t.dir / "DOOR.SYS");
    testing::internal::CaptureStderr();
    // No exit code of a visit is -1 here, so the value still standing after the call means that
    // DoorInit returned normally.
    int status = -1;
    try {
      DoorInit(t.door, t.config("DOOR.SYS"));
    } catch (const VisitEnd& end) {
      status = end.exitCode;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.ends) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(err,
                "ringmarch: a local visit needs the sysop's terminal on standard input and "
                "output, and there is none\n");
      // The check comes before the keys are armed and before anything waits, so the clock has not
      // moved and no event is left armed.
      EXPECT_EQ(t.clock.monotonic(), 0.0);
      EXPECT_FALSE(t.door.events.keysArmed);
    } else {
      EXPECT_EQ(status, -1) << "the remote visit goes on";
      EXPECT_EQ(err, "");
      EXPECT_TRUE(t.line.lastOpen());
    }
    // The refusal throws VisitEnd directly, past both the write-back and the error trap: the BBS
    // finds its drop file byte for byte as it was, and no error log appears.
    EXPECT_EQ(ReadFileBytes(t.dir / "DOOR.SYS"), dropFile) << c.port;
    EXPECT_FALSE(FileExists(t.dir / "HWKLIB.ERR")) << c.port;
  }
}

// A DOOR32.SYS of 11 lines.
std::string Door32Sys(const std::string& commType, const std::string& handle) {
  // The first two lines pick the caller's line: the comm type (0 local, 1 a terminal, 2 a socket),
  // then the descriptor number.
  return JoinLines({commType, handle, "38400", "Mystic BBS 1.12", "17", "JOHN SMITH", "Johnny",
                    "100", "60", "1", "2"});
}

TEST(DoorInit, Door32SysHandsItsLineToTheLineChooserBeforeOpeningIt) {
  struct Case {
    const char* type;
    bool remote;
  } cases[] = {{"2", true}, {"1", true}, {"0", false}};
  for (const auto& c : cases) {
    StartedDoor t(c.remote ? Caller::AnsiColour : Caller::Local);
    t.writeFile("door32.sys", Door32Sys(c.type, "7"));
    std::vector<std::pair<int, int>> chosen;
    // Stands in for the function that turns the descriptor into the caller's line. The check
    // inside it runs during DoorInit, because afterwards the order of choosing and opening could
    // no longer be seen this way.
    t.door.useInheritedLine = [&](int type, int fd) {
      EXPECT_FALSE(t.line.lastOpen()) << "chosen before the line is opened";
      chosen.emplace_back(type, fd);
    };
    DoorInit(t.door, t.config("DOOR32.SYS"));
    EXPECT_EQ(t.door.session.LocalMode, !c.remote) << c.type;
    if (c.remote) {
      // Comparing the whole list also proves that the chooser ran exactly once, with the type and
      // descriptor 7 from the drop file.
      EXPECT_EQ(chosen, (std::vector<std::pair<int, int>>{{std::stoi(c.type), 7}}));
      EXPECT_TRUE(t.line.lastOpen());
      EXPECT_TRUE(t.door.events.carrierArmed);
    } else {
      EXPECT_TRUE(chosen.empty()) << "a local visit has no line";
      EXPECT_FALSE(t.line.lastOpen());
    }
  }
}

// The chooser is set, but the kind of drop file decides: with DOOR.SYS it must be left alone and
// the line opened from the port number.
TEST(DoorInit, OnlyDoor32SysChoosesTheLine) {
  StartedDoor t;
  t.writeFile("DOOR.SYS", DoorSys("COM2:"));
  bool asked = false;
  t.door.useInheritedLine = [&](int, int) { asked = true; };
  DoorInit(t.door, t.config("DOOR.SYS"));
  EXPECT_FALSE(asked);
  EXPECT_TRUE(t.line.lastOpen());
}

TEST(DoorInit, AnInheritedLineThatCannotBeTheLineIsDeviceUnavailable) {
  StartedDoor t;
  t.writeFile("door32.sys", Door32Sys("2", "99"));
  const std::string dropFile = ReadFileBytes(t.dir / "door32.sys");
  // DoorInit names the descriptor on stderr and rethrows; its outer handler then passes code 68 to
  // the error trap, which ends the visit.
  t.door.useInheritedLine = [](int, int) { throw DoorFailure{ErrorCode::DeviceUnavailable}; };
  EXPECT_THROW(DoorInit(t.door, t.config("DOOR32.SYS")), VisitEnd);
  const std::string log = ReadFileBytes(t.dir / "HWKLIB.ERR");
  EXPECT_NE(log.find("ERROR #  68  in Line"), std::string::npos) << log;
  // The failure comes before the open call, so no other line may be opened in its place. The trap
  // leaves the drop file unchanged as well.
  EXPECT_FALSE(t.line.lastOpen());
  EXPECT_EQ(ReadFileBytes(t.dir / "door32.sys"), dropFile);
}

TEST(DoorInit, NoConfigurationShowsTheErrorScreenAndEnds) {
  // Without a console the message goes to stderr, and nothing waits to show
  // the screen nobody sees.
  struct Case {
    bool console;
    double seconds;
    std::string err;
  } cases[] = {
      {true, 5, ""},
      {false, 0, "ringmarch: ERROR! No Configuration file has been specified!\n"},
  };
  for (const auto& c : cases) {
    StartedDoor t;
    t.door.consolePresent = c.console;
    testing::internal::CaptureStderr();
    try {
      // The tail holds an interrupt switch and nothing else, so the path is empty although the
      // tail is not.
      DoorInit(t.door, "/3");
      ADD_FAILURE() << "DoorInit returned";
    } catch (const VisitEnd& end) {
      EXPECT_EQ(end.exitCode, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
    // The text is written at column 20, hence 19 blanks before it. The screen is drawn with or
    // without a console; the console decides about the wait and the stderr line.
    EXPECT_EQ(t.row(8), std::string(19, ' ') + "ERROR!");
    EXPECT_EQ(t.row(20), std::string(19, ' ') + "No Configuration file has been specified!");
    // The time is the fake clock's, so the five-second pause costs the test no real time.
    EXPECT_NEAR(t.clock.monotonic(), c.seconds * DoorSecond, 1e-6) << c.console;
    EXPECT_FALSE(FileExists(t.dir / "HWKLIB.ERR"));
  }
}

// The trap's line says only the error; the line before it on stderr names
// the file, where its name came from and why.
TEST(DoorInit, BadConfigurationOrDropFileGoesToTheErrorTrap) {
  struct Case {
    const char* name;
    int code;
    const char* file;  // named on stderr (in the test's directory)
    const char* from;  // " (line 1 of ...)" for the drop file, else nothing
    const char* why;
  } cases[] = {
      {"missing configuration", 53, "nothing.cfg", "", "No such file or directory"},
      {"short configuration", 62, "ring.cfg", "", "too short: 2 lines, needs 4"},
      {"short DOOR.SYS", 62, "DOOR.SYS", "ring.cfg", "too short: 40 lines, needs 52"},
  };
  for (const auto& c : cases) {
    StartedDoor t;
    std::string cfg = t.config("DOOR.SYS");
    // Every case gets the short DOOR.SYS, but the two with a bad configuration fail before it is
    // read, so it matters in the last case alone.
    t.writeFile("DOOR.SYS", DoorSys("COM1:", "Y", 40));
    if (c.code == 53) cfg = (t.dir / "nothing.cfg").string();
    // Overwrites the good ring.cfg that config() wrote above, so it has to come after that call.
    if (std::string(c.name) == "short configuration")
      t.writeFile("ring.cfg", "DOOR.SYS\r\nBBS\r\n");
    testing::internal::CaptureStderr();
    EXPECT_THROW(DoorInit(t.door, cfg), VisitEnd) << c.name;
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = ReadFileBytes(t.dir / "HWKLIB.ERR");
    EXPECT_NE(log.find("ERROR #  " + std::to_string(c.code) + "  in Line"), std::string::npos)
        << c.name << ": " << log;
    const std::string from =
        *c.from ? " (line 1 of " + (t.dir / c.from).string() + ")" : std::string();
    // Stderr must hold exactly two lines: the one naming the file and the reason, then the trap's
    // line as logged. The log ends in CR LF and stderr in LF, so the last two bytes are cut and
    // "\n" added. This needs a log with a single entry, which a new fixture for each case
    // provides.
    EXPECT_EQ(err, Told() + (t.dir / c.file).string() + from + ": " + c.why + "\n" +
                       log.substr(0, log.size() - 2) + "\n")
        << c.name;
    EXPECT_FALSE(t.line.lastOpen()) << c.name;
  }
}

// The device a serial caller is on, named once at the start: a drop file's
// COM1 is /dev/ttyS0 whether or not the BBS meant it. A caller on stdin and
// stdout (no serial port), or at the sysop's keyboard, has no such line.
TEST(DoorInit, ASerialLineNamesItsDeviceOnStderr) {
  struct Case {
    const char* port;  // DOOR.SYS line 1
    // Three meanings: nullopt is a caller on no serial port, an empty string takes the device from
    // the drop file's port, and a path comes from --port and wins over the drop file, as
    // /dev/ttyUSB0 does over COM1.
    std::optional<std::string> serialPort;
    const char* err;
  } cases[] = {
      {"COM1:", "", "caller on /dev/ttyS0 (COM1 from DOOR.SYS)\n"},
      {"COM4:", "", "caller on /dev/ttyS3 (COM4 from DOOR.SYS)\n"},
      {"COM1:", "/dev/ttyUSB0", "caller on /dev/ttyUSB0 (--port)\n"},
      {"COM1:", std::nullopt, ""},
      {"COM0:", "", ""},
  };
  for (const auto& c : cases) {
    StartedDoor t(std::string(c.port) == "COM0:" ? Caller::Local : Caller::AnsiColour);
    t.door.serialPort = c.serialPort;
    t.writeFile("DOOR.SYS", DoorSys(c.port));
    testing::internal::CaptureStderr();
    DoorInit(t.door, t.config("DOOR.SYS"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), *c.err ? Told() + c.err : "") << c.port;
  }
}

// Another node holds Users.dat's lock; the visit's events go on meanwhile.
TEST(DoorInit, WhileWaitingForAnotherNodesLockTheEventsAreServiced) {
  struct Case {
    const char* what;
    bool callerHangsUp;  // else the other node lets go
    double at;
  };
  const Case cases[] = {{"the caller hangs up", true, 10}, {"the other node lets go", false, 65}};
  for (const auto& c : cases) {
    StartedDoor t;
    t.writeFile("DOOR.SYS", DoorSys("COM1:"));
    // DoorInit installs the hook that a waiting FileLock calls; without this call the wait below
    // would service no events.
    DoorInit(t.door, t.config("DOOR.SYS"));
    int timeChecks = 0;
    t.door.hooks.timeCheck = [&](Door&) { ++timeChecks; };
    t.writeFile("Users.dat", "");
    // The lock belongs to this open file description, not to the process, so it blocks the
    // FileLock below although both are in one process. An ordinary fcntl lock would not conflict
    // with its own process. The zeroed start and length cover the whole file.
    const int other = ::open((t.dir / "Users.dat").c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    ASSERT_EQ(::fcntl(other, F_OFD_SETLK, &fl), 0);
    // Scheduled on the fake clock, so it happens while FileLock is waiting. Closing the sole
    // descriptor of that description releases its lock.
    t.clock.at(c.at, [&] { c.callerHangsUp ? t.line.hangUp() : (void)::close(other); });
    bool ended = false;
    try {
      // The constructor either returns with the lock or lets the VisitEnd of the lost carrier pass
      // through it.
      FileLock lock(t.dir / "Users.dat");
    } catch (const VisitEnd&) {
      ended = true;
    }
    EXPECT_EQ(ended, c.callerHangsUp) << c.what;
    EXPECT_NEAR(t.clock.monotonic(), c.at, 0.5) << c.what;
    // The time check is due every 30 seconds: none in a wait of 10, two in a wait of 65 (65 / 30
    // cut to 2).
    EXPECT_EQ(timeChecks, static_cast<int>(c.at / 30)) << c.what;
    if (c.callerHangsUp) {
      // Losing the carrier still takes the normal way out, so the drop file is rewritten in full.
      EXPECT_EQ(ReadTextLines(t.dir / "DOOR.SYS").size(), 52u) << c.what;  // written back
      ::close(other);
    }
  }
}

TEST(DoorInit, ClearsTheTemporaryFilesOfAKilledDoor) {
  StartedDoor t;
  // The drop file lies outside the door's working directory, so both places must be swept, with
  // one leftover put in each.
  fs::create_directory(t.dir / "node1");
  t.writeFile("node1/DOOR.SYS", DoorSys("COM1:"));
  // Left by a door that is gone (its process id can't be in use: above the
  // kernel's limit), an hour ago.
  const fs::path killedHere = t.dir / ".RGM31.BUL.999999999.7.tmp";
  const fs::path killedThere = t.dir / "node1" / ".DOOR.SYS.999999999.123.tmp";
  // It has a single number between the name and ".tmp", where the door's own files have two, the
  // first being the process id.
  const fs::path someoneElses = t.dir / "node1" / ".DOOR.SYS.792726.tmp";  // not our form
  for (const fs::path& p : {killedHere, killedThere, someoneElses}) {
    std::ofstream(p) << "half";
    fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1));
  }
  DoorInit(t.door, t.config("node1/DOOR.SYS"));
  EXPECT_FALSE(fs::exists(killedHere));
  EXPECT_FALSE(fs::exists(killedThere));
  EXPECT_TRUE(fs::exists(someoneElses));
  EXPECT_TRUE(fs::exists(t.dir / "node1" / "DOOR.SYS"));
}

TEST(DoorExit, ThankYouLinesAreCentredOnWhatTheCallerSees) {
  StartedDoor t(Caller::AnsiNoColour);
  t.writeFile("DOOR.SYS", DoorSys("COM1:"));
  // The length is picked so that the centring has a half to round.
  const std::string bbs(30, 'B');
  DoorInit(t.door, t.config("DOOR.SYS", bbs));
  t.door.session.AnsiDetected = true;
  t.door.session.ColourOn = false;
  // Takes away what the start-up sent, so that `out` holds the goodbye alone.
  t.sent();
  EXPECT_THROW(DoorExit(t.door, ExitMode::ThankYou), VisitEnd);
  const std::string out = t.sent();
  // "Thank YOU FOR USING Ringmarch" is 29: 25.5 blanks, rounded to 26.
  EXPECT_NE(out.find(std::string(26, ' ') + "Thank you for using Ringmarch"), std::string::npos);
  // "PLEASE WAIT WHILE " + 30 + " RELOADS." is 57: 11.5 blanks, to 12.
  EXPECT_NE(out.find("f" + std::string(12, ' ') + "Please wait while " + bbs + " reloads."),
            std::string::npos);
  // ThankYou does not ask for a hang-up: the caller goes back to the BBS, so no modem command is
  // sent and closing is the last thing done to the line.
  EXPECT_EQ(out.find("ATH1"), std::string::npos);
  EXPECT_EQ(t.line.events().back(), "close");
}

TEST(DoorExit, GoodbyeHangsUpWithTheModemSequenceOrJustClosesALineWithoutAModem) {
  struct Case {
    const char* name;
    bool modem;
    std::vector<std::string> lastEvents;
    double seconds;
  } cases[] = {
      {"serial port with a modem", true, {"dtr-off", "dtr-on", "close"}, 8 * DoorSecond},
      {"socket or pipe", false, {"open", "dtr-off", "close"}, 0},
  };
  for (const auto& c : cases) {
    StartedDoor t;
    // The modem makes the difference in time: DoorExit pauses four times for 2 seconds around DTR
    // and ATH1, 8 in all. Without one, dropping DTR is the hang-up and nothing waits.
    t.line.setModem(c.modem);
    t.writeFile("DOOR.SYS", DoorSys("COM1:"));
    DoorInit(t.door, t.config("DOOR.SYS"));
    t.sent();
    EXPECT_THROW(DoorExit(t.door, ExitMode::Goodbye), VisitEnd);
    const std::string out = t.sent();
    EXPECT_EQ(out.find("Thank you for using"), std::string::npos) << c.name;
    // The call began at 11:00.
    EXPECT_NE(out.find("Minutes Used: 60"), std::string::npos) << c.name;
    // DOOR.SYS gives no first name: the first word of the caller's name.
    EXPECT_NE(out.find("Thanks for calling, JOHN!"), std::string::npos) << c.name;
    EXPECT_EQ(out.find("ATH1\r\n") != std::string::npos, c.modem) << c.name;
    EXPECT_TRUE(t.door.session.HangUpRequested) << c.name;
    const auto& ev = t.line.events();
    ASSERT_GE(ev.size(), 3u) << c.name;
    // The last three events are compared in order. Without a modem "open" is among them, which
    // shows that nothing else happened to the line between opening and hanging up.
    EXPECT_EQ(std::vector<std::string>(ev.end() - 3, ev.end()), c.lastEvents) << c.name;
    EXPECT_NEAR(t.clock.monotonic(), c.seconds, 0.5) << c.name;
  }
}

TEST(DoorExit, GoodbyeThanksTheCallerByHisFirstName) {
  struct Case {
    std::string firstName, userName, thanks;
  } cases[] = {
      {"Johnny", "JOHN SMITH", "Thanks for calling, Johnny!"},
      {"", "JOHN SMITH", "Thanks for calling, JOHN!"},  // DOOR.SYS, CALLINFO.BBS, USERINFO.DAT
      {"", "  Cher  ", "Thanks for calling, Cher!"},
      {"", "", "Thanks for calling, !"},
  };
  for (const auto& c : cases) {
    StartedDoor t(Caller::Local);
    t.writeFile("DOOR.SYS", DoorSys("COM0:"));
    DoorInit(t.door, t.config("DOOR.SYS"));
    // Set after DoorInit, which would otherwise replace both names with those of the drop file. A
    // name without a blank, such as "Cher", is used whole once trimmed.
    t.door.session.FirstName = c.firstName;
    t.door.session.UserName = c.userName;
    EXPECT_THROW(DoorExit(t.door, ExitMode::Goodbye), VisitEnd);
    bool found = false;
    // The row depends on what was printed before, so the rows are searched for one that equals the
    // whole text.
    for (int r = 1; r <= 23; ++r) found = found || t.row(r) == c.thanks;
    EXPECT_TRUE(found) << c.thanks;
    EXPECT_EQ(t.door.session.FirstName, c.firstName) << "the session keeps what the BBS gave";
  }
}

TEST(DoorExit, IsEnteredOnceWhateverHappensDuringTheGoodbye) {
  StartedDoor t;
  t.writeFile("DOOR.SYS", DoorSys("COM1:"));
  DoorInit(t.door, t.config("DOOR.SYS"));
  // The lost carrier and the F8 key are both waiting when DoorExit begins. It disarms the events
  // before the first text, so neither may start a second goodbye or put its own message on the
  // screen.
  t.line.hangUp();
  t.console.type(ExtendedKey(Scan::F8));
  EXPECT_THROW(DoorExit(t.door, ExitMode::ThankYou), VisitEnd);
  const std::string out = t.sent();
  const auto first = out.find("Thank you for using");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(out.find("Thank you for using", first + 1), std::string::npos);
  EXPECT_EQ(t.row(10).find("Carrier lost"), std::string::npos);
}

TEST(DoorExit, TimeLeftIsComputedBeforeTheWriteBack) {
  StartedDoor t(Caller::AnsiColour, FakeClock(12, 0, 0));
  t.writeFile("DOOR.SYS", DoorSys("COM1:", "N"));  // the display off: no status update ran
  DoorInit(t.door, t.config("DOOR.SYS"));
  // Nothing looks at the clock between this jump and DoorExit, so the time left is stale until
  // DoorExit updates the accounts.
  t.clock.advance(10 * 60);
  EXPECT_THROW(DoorExit(t.door, ExitMode::Silent), VisitEnd);
  const auto lines = ReadTextLines(t.dir / "DOOR.SYS");
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[18], "50");
}

TEST(DoorExit, LogsAnErrorStillPending) {
  StartedDoor t(Caller::AnsiColour, FakeClock(8, 9, 10));
  t.writeFile("DOOR.SYS", DoorSys("COM1:"));
  DoorInit(t.door, t.config("DOOR.SYS"));
  // Code 57 at location 3. DoorExit appends it after the write-back, and a failure to log would
  // not stop the exit.
  t.door.pendingError = Door::PendingError{57, 3};
  EXPECT_THROW(DoorExit(t.door, ExitMode::Silent), VisitEnd);
  // The numbers carry a blank on either side, which together with the blanks of the text gives
  // two. The time is padded to two digits, so 8:09:10 is written as 08:09:10.
  EXPECT_EQ(ReadFileBytes(t.dir / "HWKLIB.ERR"),
            "Hatchwork: ERROR #  57  AT LINE  3  ON 12-20-2026 AT 08:09:10\r\n");
}

}  // namespace
