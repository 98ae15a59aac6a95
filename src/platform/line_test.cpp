/*
 * Runs the caller lines over real descriptors (pseudo-terminals, socket pairs, loopback TCP and
 * pipes) while the test plays the caller at the other end. Small helpers write and read at either
 * end with a two-second limit, so a broken line shows as a short result and not as a hung run. Pty
 * and Connection set up the other end, and parameterised suites put the same check to several
 * kinds of connection. The fixture resets the hang-up signal around its tests, because that flag
 * belongs to the whole process and would otherwise cost the next test its carrier. The last tests
 * cover inherited descriptors, parsing an address and connecting out.
 */
#include "platform/line.h"
#include "platform/line_io.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/failure.h"

using namespace ringmarch;

namespace {

using std::chrono::steady_clock;

// These lines run over real descriptors, whose other ends move in real time.
Clock& RealClock() {
  // One clock for the whole run. A DeviceLine keeps a reference to its clock, so the clock has to
  // outlive each line made with it; a static local does.
  static const auto clock = MakeSystemClock();
  return *clock;
}

// steady_clock does not jump when the system time is set, so the limits below measure real
// waiting.
double SecondsSince(steady_clock::time_point start) {
  return std::chrono::duration<double>(steady_clock::now() - start).count();
}

// Polls `done` until it holds or two seconds pass; for what a real pty or
// socket needs a moment to deliver.
bool Eventually(const std::function<bool()>& done) {
  auto start = steady_clock::now();
  while (!done()) {
    // The limit is looked at after `done` has failed, so a condition that already holds passes
    // without a wait. The poll() below names no descriptors and is a 5 ms sleep.
    if (SecondsSince(start) > 2.0) return false;
    poll(nullptr, 0, 5);
  }
  return true;
}

std::string AllByteValues() {
  std::string bytes;
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end. Appending char by char keeps byte 0, which a C string would take for its end.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

// Reads up to `count` bytes from a descriptor, waiting at most two seconds.
std::string ReadFromFd(int fd, std::size_t count) {
  std::string got;
  auto start = steady_clock::now();
  while (got.size() < count && SecondsSince(start) < 2.0) {
    pollfd p{fd, POLLIN, 0};
    // Nothing yet, or a signal broke the wait: go round again and let the loop's time limit
    // decide.
    if (poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    // Asks for a full buffer, not for what is left of `count`. The result can thus be longer than
    // `count`, and an extra byte, such as a CR put before a newline, shows up in the caller's
    // comparison.
    ssize_t n = read(fd, buffer, sizeof buffer);
    // 0 is the end of the stream and a negative result an error. Both return what came so far, so
    // a test that expects "" cannot tell an end from two quiet seconds by this alone.
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Takes bytes through the line itself until `count` have come or two seconds pass. It stops at
// exactly `count`, unlike ReadFromFd.
std::string ReadFromLine(Line& line, std::size_t count) {
  std::string got;
  auto start = steady_clock::now();
  while (got.size() < count && SecondsSince(start) < 2.0) {
    if (auto byte = line.readByte()) {
      got += static_cast<char>(*byte);
      continue;
    }
    // The descriptor is asked for again on each round because it turns to -1 once the carrier is
    // lost. poll() ignores a negative descriptor, so the wait is then a plain 20 ms pause.
    pollfd p{line.pollFd(), POLLIN, 0};
    poll(&p, 1, 20);
  }
  return got;
}

// A failed ASSERT leaves just this helper and the test goes on. It makes a single write(), so it
// suits short texts that fit the other end's buffer.
void WriteToFd(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// A pseudo-terminal pair: the line gets the slave, the test plays the
// caller's end on the master and keeps a slave descriptor of its own to look
// at the settings.
struct Pty {
  // The slave cannot be opened until grantpt() and unlockpt() have run on the master. O_NOCTTY
  // keeps the pair from becoming the test's controlling terminal.
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    slavePath = ptsname(master);
    slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_GE(slave, 0);
  }
  ~Pty() {
    closeMaster();
    if (slave >= 0) ::close(slave);
  }
  // Closing the master is how the caller hangs up on a pseudo-terminal. The -1 keeps the
  // destructor from closing the number a second time, when it may belong to something else.
  void closeMaster() {
    if (master >= 0) ::close(master);
    master = -1;
  }
  // Settings belong to the terminal and not to one descriptor, so this sees what the line did
  // through a descriptor of its own, even after the line is closed. With `slave` at -1 the call
  // fails and zeroed settings come back, so a test that gives up the slave must read them
  // elsewhere.
  termios settings() const {
    termios t{};
    tcgetattr(slave, &t);
    return t;
  }
  // As a BBS might leave it: cooked, echoing, 9600 bps, hanging up on close.
  void makeCooked() {
    // Starts from the present settings and adds flags, so that each one a raw line has to clear is
    // set beforehand. Without that, a check that it is clear would prove nothing.
    termios t = settings();
    t.c_iflag |= ICRNL | IXON;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ECHO | ICANON | ISIG;
    t.c_cflag |= CLOCAL | HUPCL;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(slave, TCSANOW, &t);
  }

  int master = -1;
  int slave = -1;
  std::string slavePath;
};

// Compares the four flag words and the output speed. The control characters, VMIN and VTIME among
// them, are not compared.
void ExpectSameSettings(const termios& got, const termios& want) {
  EXPECT_EQ(got.c_iflag, want.c_iflag);
  EXPECT_EQ(got.c_oflag, want.c_oflag);
  EXPECT_EQ(got.c_cflag, want.c_cflag);
  EXPECT_EQ(got.c_lflag, want.c_lflag);
  EXPECT_EQ(cfgetospeed(&got), cfgetospeed(&want));
}

void ExpectRaw(const termios& t) {
  EXPECT_FALSE(t.c_lflag & ECHO);
  EXPECT_FALSE(t.c_lflag & ICANON);
  EXPECT_FALSE(t.c_lflag & ISIG);
  EXPECT_FALSE(t.c_iflag & ICRNL);
  EXPECT_FALSE(t.c_iflag & IXON);
  EXPECT_FALSE(t.c_oflag & OPOST);
}

// Returns the code of the DoorFailure that `action` throws, or 0 when it returns normally. Other
// exceptions pass through and fail the test.
int FailureCode(const std::function<void()>& action) {
  try {
    action();
  } catch (const DoorFailure& failure) {
    return failure.code;
  }
  return 0;
}

class LineTest : public ::testing::Test {
 protected:
  // The handlers must be in place before a test raises SIGHUP or SIGTERM, whose default action
  // ends the process. The reset clears a flag that stays set once a signal has come.
  void SetUp() override {
    InstallLineSignalHandlers();
    ResetHangupSignal();
  }
  // Also resets for tests outside this fixture: ConnectTcp opens a line too and would find its
  // carrier gone.
  void TearDown() override { ResetHangupSignal(); }
};

using SerialLine = LineTest;
using StdioLine = LineTest;

TEST_F(SerialLine, PassesEveryByteValueUnchangedBothWays) {
  Pty pty;
  pty.makeCooked();
  auto line = MakeSerialLine(pty.slavePath, RealClock());
  line->open({});
  const std::string bytes = AllByteValues();

  // Written after open(), when the terminal is raw. Still cooked, it would turn byte 13 into 10,
  // take byte 3 as an interrupt and swallow byte 17 as flow control.
  WriteToFd(pty.master, bytes);
  EXPECT_EQ(ReadFromLine(*line, bytes.size()), bytes);
  line->send(bytes);
  EXPECT_EQ(ReadFromFd(pty.master, bytes.size()), bytes);
  EXPECT_TRUE(line->carrier());
}

// `asked` is in bits per second and `expected` is the termios constant. 0 is expected to leave the
// 9600 that makeCooked set.
struct SpeedCase {
  long asked;
  speed_t expected;
};

class SerialLineSpeed : public ::testing::TestWithParam<SpeedCase> {};

TEST_P(SerialLineSpeed, OpenMakesTheTtyRawAndCloseRestoresItWithoutHupcl) {
  Pty pty;
  pty.makeCooked();
  // Taken before open(), since the check after close() needs the settings as the BBS left them.
  const termios before = pty.settings();
  auto line = MakeSerialLine(pty.slavePath, RealClock());
  line->open({.speed = GetParam().asked, .ctsFlow = true});

  const termios open = pty.settings();
  ExpectRaw(open);
  EXPECT_TRUE(open.c_cflag & CRTSCTS);
  // makeCooked set both CLOCAL and HUPCL, so finding them clear shows that open() changed them.
  EXPECT_FALSE(open.c_cflag & CLOCAL);
  EXPECT_FALSE(open.c_cflag & HUPCL);
  EXPECT_EQ(cfgetospeed(&open), GetParam().expected);

  line->close();
  // CLOCAL comes back with the rest of the old settings. HUPCL is the one flag expected to differ
  // from what the BBS had.
  termios want = before;
  want.c_cflag &= ~HUPCL;  // so that the close does not hang the caller up
  ExpectSameSettings(pty.settings(), want);
}

INSTANTIATE_TEST_SUITE_P(Speeds, SerialLineSpeed,
                         ::testing::Values(SpeedCase{0, B9600},  // the BBS's speed stays
                                           SpeedCase{19200, B19200}, SpeedCase{2400, B2400}));

struct TermiosCase {
  const char* name;
  LineSettings settings;
  tcflag_t size;
  tcflag_t parity;  // PARENB | PARODD
  speed_t speed;
  bool crtscts;
};

class SerialTermios : public ::testing::TestWithParam<TermiosCase> {};

// The BBS left 7E1 at 2400 bps in cooked mode with XON/XOFF.
termios BbsSettings() {
  termios t{};
  t.c_iflag = ICRNL | IXON | IXOFF | ISTRIP | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
  t.c_cflag = CS7 | PARENB | CREAD | CLOCAL | HUPCL;
  // VMIN 1 and VTIME 5 would make a read wait for a byte. They differ from the zeros expected
  // later, so the test sees them being changed.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 5;
  cfsetispeed(&t, B2400);
  cfsetospeed(&t, B2400);
  return t;
}

TEST_P(SerialTermios, RawWithTheFormatAsked) {
  const TermiosCase& c = GetParam();
  // Works on a plain struct with no terminal behind it, so a pseudo-terminal's own handling of
  // sizes, parity or speeds cannot affect the result.
  termios t = BbsSettings();
  MakeSerialTermios(t, c.settings);

  ExpectRaw(t);
  // Input flags that BbsSettings sets and ExpectRaw does not look at. ISTRIP, for one, would cut
  // byte 0xE1 down to 0x61.
  EXPECT_FALSE(t.c_iflag & (IXOFF | ISTRIP | BRKINT));
  EXPECT_EQ(t.c_cflag & CSIZE, c.size);
  EXPECT_EQ(t.c_cflag & (PARENB | PARODD), c.parity);
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(cfgetispeed(&t), c.speed);
  EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.crtscts);
  EXPECT_FALSE(t.c_cflag & (CLOCAL | HUPCL));
  // CREAD turns the receiver on, so it has to survive the changes to the same flag word.
  EXPECT_TRUE(t.c_cflag & CREAD);
  EXPECT_EQ(t.c_cc[VMIN], 0);
  EXPECT_EQ(t.c_cc[VTIME], 0);
}

// The start is 7E1 at 2400. Sets8N1 must therefore replace CS7 with CS8 and drop PARENB, giving
// parity 0, while SetsOdd must add PARODD and take a lower-case letter. The cases that leave
// ctsFlow out still expect CRTSCTS, so its default has to be on.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialTermios,
    ::testing::Values(
        // Speed 0 keeps speed and format as the BBS left them, whatever is asked.
        TermiosCase{
            "KeepsBbsFormat", {.dataBits = 8, .parity = 'N', .speed = 0}, CS7, PARENB, B2400, true},
        TermiosCase{
            "Sets8N1", {.dataBits = 8, .parity = 'N', .speed = 19200}, CS8, 0, B19200, true},
        TermiosCase{"SetsOdd",
                    {.dataBits = 7, .parity = 'o', .speed = 9600},
                    CS7,
                    PARENB | PARODD,
                    B9600,
                    true},
        TermiosCase{"NoFlowControl", {.speed = 0, .ctsFlow = false}, CS7, PARENB, B2400, false}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SerialTermiosRefuses, SettingsThePortCannotTake) {
  // Each entry has one bad field and a speed other than 0. At speed 0 the data bits and parity
  // asked are not used, so a bad one would not be tested.
  const LineSettings refused[] = {
      {.speed = 12345},
      {.dataBits = 9, .speed = 9600},
      {.parity = 'X', .speed = 9600},
  };
  for (const LineSettings& settings : refused) {
    // A fresh copy for each case, so changes made before one refusal cannot leak into the next.
    termios t = BbsSettings();
    EXPECT_EQ(FailureCode([&] { MakeSerialTermios(t, settings); }), ErrorCode::IllegalFunctionCall)
        << settings.speed << " " << settings.dataBits << settings.parity;
  }
}

TEST_F(SerialLine, OpenFailuresCarryTheErrorCode) {
  const std::string file = testing::TempDir() + "/ringmarch-not-a-tty";
  // An ordinary file serves two cases: opened itself it is not a terminal, and used as a directory
  // in `file + "/tty"` it makes the path invalid, which is a different error from a missing name.
  std::ofstream{file} << "not a terminal";
  struct Case {
    std::string device;
    LineSettings settings;
    int code;
  };
  const Case cases[] = {
      {"/dev/ringmarch-no-such-tty", {}, ErrorCode::FileNotFound},
      {file + "/tty", {}, ErrorCode::PathNotFound},
      {file, {}, ErrorCode::DeviceUnavailable},         // not a terminal
      {"", {.port = 5}, ErrorCode::DeviceUnavailable},  // only COM1..COM4
  };
  for (const Case& c : cases) {
    auto line = MakeSerialLine(c.device, RealClock());
    EXPECT_EQ(FailureCode([&] { line->open(c.settings); }), c.code) << c.device;
    // A line whose open() threw must not claim a caller.
    EXPECT_FALSE(line->carrier());
  }
  std::filesystem::remove(file);
}

TEST_F(SerialLine, OtherEndClosingLosesCarrierAndSendsReturnAtOnce) {
  Pty pty;
  auto line = MakeSerialLine(pty.slavePath, RealClock(), /*stallLimit=*/10.0);
  line->open({});
  ASSERT_TRUE(line->carrier());

  pty.closeMaster();
  EXPECT_TRUE(Eventually([&] { return !line->carrier(); }));
  auto start = steady_clock::now();
  // The stall limit is 10 seconds and the send has to return within 1, so a send that waited out
  // the limit on the dead line would fail here.
  line->send(std::string(100000, 'x'));
  EXPECT_LT(SecondsSince(start), 1.0);
  EXPECT_FALSE(line->readByte());
  EXPECT_EQ(line->pollFd(), -1);
  EXPECT_FALSE(line->carrier());
}

TEST_F(SerialLine, SendLargerThanTheTtyBufferArrivesWhole) {
  Pty pty;
  auto line = MakeSerialLine(pty.slavePath, RealClock(), /*stallLimit=*/5.0);
  line->open({});
  std::string bytes;
  // 7 and 256 share no factor, so the pattern runs through 256 different values before it repeats.
  // A piece that is swapped or written twice then shows, unless it moved by a multiple of 256.
  for (int i = 0; i < 300000; ++i) bytes += static_cast<char>(i * 7);

  std::string received;
  // The reader must run beside send(): the text is larger than the terminal's buffer, and with
  // nobody reading, the send would stall and drop the rest.
  std::thread reader([&] { received = ReadFromFd(pty.master, bytes.size()); });
  line->send(bytes);
  reader.join();
  EXPECT_EQ(received.size(), bytes.size());
  // EXPECT_TRUE on the comparison keeps 300000 bytes out of the message when it fails.
  EXPECT_TRUE(received == bytes);
  EXPECT_TRUE(line->carrier());
}

TEST_F(SerialLine, NobodyReadingPastTheStallLimitLosesCarrier) {
  Pty pty;
  auto line = MakeSerialLine(pty.slavePath, RealClock(), /*stallLimit=*/0.2);
  line->open({});

  auto start = steady_clock::now();
  // 1 MiB is far more than the terminal holds. Some of it is taken at first, then nothing moves
  // for 0.2 seconds and the send gives up, so the whole call lasts at least that long.
  line->send(std::string(1 << 20, 'x'));
  EXPECT_GE(SecondsSince(start), 0.2);
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_FALSE(line->carrier());

  // Once stalled, further text is dropped without another wait.
  start = steady_clock::now();
  line->send("more");
  EXPECT_LT(SecondsSince(start), 0.1);
}

TEST_F(SerialLine, FlushInputDropsWhatWasWaiting) {
  Pty pty;
  auto line = MakeSerialLine(pty.slavePath, RealClock());
  line->open({});
  WriteToFd(pty.master, "abc");
  ASSERT_TRUE(Eventually([&] { return line->inputWaiting(); }));

  // By now "abc" may sit in the line's own buffer, since asking for waiting input can read it in.
  // Flushing has to empty that as well as the terminal's queue.
  line->flushInput();
  EXPECT_FALSE(line->inputWaiting());
  // A new key must still arrive, alone, which shows that the flush dropped old bytes and did not
  // stop the reading.
  WriteToFd(pty.master, "d");
  EXPECT_EQ(ReadFromLine(*line, 1), "d");
}

TEST_F(SerialLine, DtrChangesOnAPtyLeaveTheLineWorking) {
  Pty pty;
  auto line = MakeSerialLine(pty.slavePath, RealClock());
  line->open({});
  EXPECT_FALSE(line->hasModem());  // logging off just closes it
  // A pseudo-terminal has no DTR wire, so neither call may throw or cost the carrier. A stdio line
  // differs: there DTR off ends the connection.
  line->setDtr(false);
  line->setDtr(true);
  line->send("ATH1\r\n");
  EXPECT_EQ(ReadFromFd(pty.master, 6), "ATH1\r\n");
  EXPECT_TRUE(line->carrier());
}

// Once closed, the line's path is never opened again: by then it may name
// another caller's terminal (the kernel hands a freed /dev/pts/N to the next
// program that asks, a USB adapter plugged in again takes the old name).
// Here the terminal under the path is still there and would open, so a line
// that opened it again would show.
TEST_F(SerialLine, AClosedLineIsNeverOpenedAgainByItsPath) {
  Pty pty;
  auto line = MakeSerialLine(pty.slavePath, RealClock());
  line->open({});
  line->close();
  const termios left = pty.settings();
  // The watch begins after the first open and close, so just a later opening is reported. It is
  // non-blocking, so a read with no event queued returns -1 at once.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, pty.slavePath.c_str(), IN_OPEN), 0);

  // Opening the closed line again is not an error. It returns normally and leaves a line without
  // carrier.
  EXPECT_EQ(FailureCode([&] { line->open({}); }), 0);

  char event[4096];
  EXPECT_EQ(read(watch, event, sizeof event), -1) << "the path was opened again";
  ::close(watch);
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->pollFd(), -1);
  ExpectSameSettings(pty.settings(), left);  // nobody's terminal is made raw
  line->send("screen");
  pollfd p{pty.master, POLLIN, 0};
  // poll() returning 0 with no wait means the master has nothing to read, so "screen" was dropped.
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the line wrote to the terminal";
  WriteToFd(pty.master, "k");
  EXPECT_FALSE(line->inputWaiting());
  EXPECT_FALSE(line->readByte());
  line->close();
}

struct ReopenCase {
  const char* name;
  bool serial;
};

class ReopenInPlace : public LineTest, public ::testing::WithParamInterface<ReopenCase> {};

// The idle check opens the open line again. The device must stay open: a
// tty's last close drops DTR (or, on a pseudo-terminal, gives the caller
// EIO), and whatever he typed meanwhile would be gone.
TEST_P(ReopenInPlace, OpeningAnOpenLineKeepsTheDeviceOpenAndTheCallersKeys) {
  Pty pty;
  pty.makeCooked();
  const bool serial = GetParam().serial;
  auto line = serial ? MakeSerialLine(pty.slavePath, RealClock())
                     : MakeStdioLine(pty.slave, pty.slave, RealClock());
  line->open({});
  // For the serial line this makes any close inside open() the terminal's last close. The stdio
  // line was handed this very descriptor, so there it has to stay.
  if (serial) {
    ::close(pty.slave);  // the line's descriptor is the only one left
    pty.slave = -1;
  }
  const int fd = line->pollFd();
  WriteToFd(pty.master, "k");
  // FIONREAD counts the waiting bytes without taking them. Asking the line could move the key into
  // its own buffer, and the test would no longer show whether open() discards the terminal's
  // queue.
  ASSERT_TRUE(Eventually([&] {
    int waiting = 0;
    return ioctl(fd, FIONREAD, &waiting) == 0 && waiting > 0;
  }));
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // Set just before the second open(), and for closes too, since closing and reopening is what
  // must not happen.
  ASSERT_GE(inotify_add_watch(watch, pty.slavePath.c_str(), IN_OPEN | IN_CLOSE), 0);

  line->open({});

  char event[4096];
  EXPECT_EQ(read(watch, event, sizeof event), -1) << "the device was closed or opened again";
  ::close(watch);
  EXPECT_EQ(line->pollFd(), fd);
  termios now{};
  // Read through the line's descriptor because the serial case has given up `pty.slave`.
  ASSERT_EQ(tcgetattr(fd, &now), 0);
  ExpectRaw(now);
  EXPECT_TRUE(line->carrier());
  EXPECT_EQ(ReadFromLine(*line, 1), "k");
  line->send("x");
  EXPECT_EQ(ReadFromFd(pty.master, 1), "x");
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReopenInPlace,
                         ::testing::Values(ReopenCase{"Serial", true}, ReopenCase{"Stdio", false}),
                         [](const auto& test) { return std::string(test.param.name); });

class HangupSignal : public LineTest, public ::testing::WithParamInterface<int> {};

TEST_P(HangupSignal, LosesCarrierOnEitherKindOfLine) {
  Pty serialPty, stdioPty;
  auto serial = MakeSerialLine(serialPty.slavePath, RealClock());
  auto stdio = MakeStdioLine(stdioPty.slave, stdioPty.slave, RealClock());
  serial->open({});
  stdio->open({});
  ASSERT_TRUE(serial->carrier());
  ASSERT_TRUE(stdio->carrier());

  // raise() returns after the handler has run in this thread, so the flag can be checked on the
  // next line. Both other ends are still open: the signal alone must take the carrier.
  raise(GetParam());
  EXPECT_TRUE(HangupSignalled());
  EXPECT_FALSE(serial->carrier());
  EXPECT_FALSE(stdio->carrier());
  EXPECT_EQ(serial->pollFd(), -1);
  EXPECT_EQ(stdio->pollFd(), -1);

  // A wait that begins after the signal still wakes at once; drained, the
  // descriptor is quiet again while the flag stays.
  pollfd p{HangupSignalFd(), POLLIN, 0};
  ASSERT_GE(p.fd, 0);
  EXPECT_EQ(poll(&p, 1, 0), 1);
  DrainHangupSignal();
  EXPECT_EQ(poll(&p, 1, 0), 0);
  EXPECT_TRUE(HangupSignalled());
}

INSTANTIATE_TEST_SUITE_P(Signals, HangupSignal, ::testing::Values(SIGHUP, SIGTERM));

TEST_F(StdioLine, HangupSignalEndsAStalledSendAtOnce) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto line = MakeStdioLine(fds[0], fds[0], RealClock(), /*stallLimit=*/20.0);
  line->open({});
  // The signal is aimed at the sending thread, so that it interrupts that thread's wait and does
  // not land in the helper.
  const pthread_t sender = pthread_self();
  std::thread hangup([&] {
    // Once the socket is full, the send is waiting for room.
    Eventually([&] {
      // No room for writing means the send has filled the socket. Before it starts there is room,
      // so this keeps polling; after two seconds the signal is sent anyway.
      pollfd p{fds[0], POLLOUT, 0};
      return poll(&p, 1, 0) == 0;
    });
    pthread_kill(sender, SIGHUP);
  });

  auto start = steady_clock::now();
  line->send(std::string(8 << 20, 'x'));  // far more than the socket holds
  hangup.join();
  // The stall limit is 20 seconds, so returning within 5 can be put down to the signal.
  EXPECT_LT(SecondsSince(start), 5.0);
  EXPECT_FALSE(line->carrier());
  line->close();
  ::close(fds[0]);
  ::close(fds[1]);
}

struct TerminalCase {
  const char* name;
  bool inputIsTerminal;  // else a pipe, with the terminal on the output only
};

class StdioTerminal : public LineTest, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(StdioTerminal, CookedTerminalIsRawWhileOpenAndRestoredAfter) {
  Pty pty;
  pty.makeCooked();
  const termios before = pty.settings();
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const bool tty = GetParam().inputIsTerminal;
  // With a pipe as input the terminal is reached through the output alone, and open() must still
  // turn off its output processing.
  auto line = MakeStdioLine(tty ? pty.slave : pipeFds[0], pty.slave, RealClock());
  line->open({});

  const termios open = pty.settings();
  EXPECT_FALSE(open.c_oflag & OPOST);
  if (tty) {
    ExpectRaw(open);
    // Each byte after the "a" meets a cooked setting: ICRNL would change the CR, ISIG would take 3
    // as an interrupt and IXON would swallow 17.
    WriteToFd(pty.master, "a\r\n\x03\x11");
    EXPECT_EQ(ReadFromLine(*line, 5), "a\r\n\x03\x11");
  }
  line->send("x\n");
  EXPECT_EQ(ReadFromFd(pty.master, 2), "x\n");  // no echo before it, no CR added

  line->close();
  // A full match, HUPCL included, whereas the serial line leaves that flag off after closing.
  ExpectSameSettings(pty.settings(), before);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, StdioTerminal,
                         ::testing::Values(TerminalCase{"BothOnTheTerminal", true},
                                           TerminalCase{"OutputOnly", false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StdioLine, FatalPathRestoresTheTerminal) {
  Pty pty;
  pty.makeCooked();
  const termios before = pty.settings();
  auto line = MakeStdioLine(pty.slave, pty.slave, RealClock());
  line->open({});
  // Without this, a line that had changed nothing would pass the check below.
  ASSERT_FALSE(pty.settings().c_lflag & ECHO);

  RestoreLineTerminals();
  ExpectSameSettings(pty.settings(), before);
}

TEST_F(StdioLine, PassesEveryByteValueUnchangedOverASocket) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto line = MakeStdioLine(fds[0], fds[0], RealClock());
  line->open({});
  const std::string bytes = AllByteValues();

  WriteToFd(fds[1], bytes);
  EXPECT_EQ(ReadFromLine(*line, bytes.size()), bytes);
  line->send(bytes);
  EXPECT_EQ(ReadFromFd(fds[1], bytes.size()), bytes);
  EXPECT_TRUE(line->carrier());
  line->close();
  ::close(fds[0]);
  ::close(fds[1]);
}

// The caller's end of a stdio connection: what the line reads and writes,
// and how the other side types and goes away.
struct Connection {
  // `in` and `out` may be the same number. They are borrowed from `toClose` or `pty`, which do the
  // closing.
  int in = -1, out = -1;
  std::function<void(const std::string&)> type;
  std::function<void()> goAway;
  // Descriptors to close, each listed once. The order matters, because closeNow is called with
  // fixed positions.
  std::vector<int> toClose;
  Pty pty;
  void closeNow(std::size_t i) {
    ::close(toClose[i]);
    toClose[i] = -1;
  }
  ~Connection() {
    for (int fd : toClose)
      if (fd >= 0) ::close(fd);
  }
};

void SocketConnection(Connection& c) {
  int fds[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  c.in = c.out = fds[0];
  c.toClose = {fds[0], fds[1]};
  c.type = [fd = fds[1]](const std::string& s) { WriteToFd(fd, s); };
  // Shuts down just the sending half: the line reads the end of input while the peer's descriptor
  // stays open for the destructor.
  c.goAway = [fd = fds[1]] { shutdown(fd, SHUT_WR); };
}

// A real TCP connection on the loopback: a peer's close is a FIN, which a
// wait sees only when it asks for it (a socket pair also raises POLLHUP).
void TcpConnection(Connection& c) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  // The address was bound with port 0, which lets the system choose a free one. It is read back
  // here so the peer knows where to connect.
  getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const int peer = socket(AF_INET, SOCK_STREAM, 0);
  // Connecting before accept() works in a single thread because the listening queue completes the
  // connection.
  connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  const int door = accept(listener, nullptr, nullptr);
  ::close(listener);
  c.in = c.out = door;
  c.toClose = {door, peer};
  c.type = [peer](const std::string& s) { WriteToFd(peer, s); };
  // Position 1 is the peer. The lambda refers to `c` itself, so a Connection has to stay where it
  // was built.
  c.goAway = [&c] { c.closeNow(1); };
}

void PipeConnection(Connection& c) {
  int input[2], output[2];
  pipe(input);
  pipe(output);
  c.in = input[0];
  c.out = output[1];
  // Position 1 is the end the caller types into and position 2 the end that reads the door's
  // output; goAway and ReaderGoneLosesCarrierWithoutKillingTheProcess rely on this order.
  c.toClose = {input[0], input[1], output[0], output[1]};
  c.type = [fd = input[1]](const std::string& s) { WriteToFd(fd, s); };
  c.goAway = [&c] { c.closeNow(1); };
}

void PtyConnection(Connection& c) {
  c.in = c.out = c.pty.slave;
  c.type = [&c](const std::string& s) { WriteToFd(c.pty.master, s); };
  c.goAway = [&c] { c.pty.closeMaster(); };
}

struct ConnectionCase {
  const char* name;
  void (*make)(Connection&);
};

class StdioEndOfInput : public LineTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(StdioEndOfInput, LosesCarrierAfterTheLastBytesAreRead) {
  Connection c;
  GetParam().make(c);
  auto line = MakeStdioLine(c.in, c.out, RealClock());
  line->open({});
  ASSERT_TRUE(line->carrier());

  c.type("hi");
  // Waits until the line has seen the keys, so that the hang-up comes after their arrival.
  ASSERT_TRUE(Eventually([&] { return line->inputWaiting(); }));
  c.goAway();
  std::string got;
  // Takes what is there and then asks for the carrier, again and again, because the end may be
  // noticed a moment after the last byte.
  EXPECT_TRUE(Eventually([&] {
    while (auto byte = line->readByte()) got += static_cast<char>(*byte);
    return !line->carrier();
  }));
  EXPECT_EQ(got, "hi");
  EXPECT_EQ(line->pollFd(), -1);
}

INSTANTIATE_TEST_SUITE_P(Connections, StdioEndOfInput,
                         ::testing::Values(ConnectionCase{"Socket", SocketConnection},
                                           ConnectionCase{"Pipes", PipeConnection},
                                           ConnectionCase{"PseudoTerminal", PtyConnection}),
                         [](const auto& test) { return std::string(test.param.name); });

// A wait that watches the line only for the caller's hanging up (a pause)
// ends when he goes; with keys he typed ahead still unread, his hanging up
// waits for them and must not wake every wait meanwhile.
class StdioHangUpInAWait : public LineTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(StdioHangUpInAWait, EndsTheWaitAndKeysTypedAheadStopItWaking) {
  // Each round builds a new connection, since the one before has been hung up.
  for (const bool typedAhead : {false, true}) {
    Connection c;
    GetParam().make(c);
    auto line = MakeStdioLine(c.in, c.out, RealClock());
    line->open({});
    ASSERT_TRUE(line->carrier());
    if (typedAhead) {
      c.type("k");
      ASSERT_TRUE(Eventually([&] { return line->inputWaiting(); }));
    }
    c.goAway();

    const auto start = steady_clock::now();
    if (!typedAhead) {
      // The limit is 5 seconds and the next line allows 1, so a wait that slept through the
      // hang-up is caught.
      RealClock().waitForInput({}, {line->pollFd()}, 5.0);
      EXPECT_LT(SecondsSince(start), 1.0) << "the wait missed the hang-up";
      EXPECT_FALSE(line->carrier());
      continue;
    }
    int wakes = 0;
    while (SecondsSince(start) < 0.3) {
      EXPECT_TRUE(line->carrier()) << "the key typed ahead comes first";
      if (RealClock().waitForInput({}, {line->pollFd()}, 0.3 - SecondsSince(start))) ++wakes;
    }
    // One wake is allowed for noticing the hang-up. A descriptor that stayed ready would end each
    // wait at once and run the count up for the whole 0.3 seconds.
    EXPECT_LE(wakes, 1) << "a closed line with keys typed ahead kept waking the wait";
    EXPECT_EQ(line->readByte(), std::optional<std::uint8_t>('k'));
    // With the key taken nothing is left to read, and now the hang-up must count.
    EXPECT_TRUE(Eventually([&] { return !line->carrier(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(Connections, StdioHangUpInAWait,
                         ::testing::Values(ConnectionCase{"Socket", SocketConnection},
                                           ConnectionCase{"Tcp", TcpConnection},
                                           ConnectionCase{"Pipes", PipeConnection},
                                           ConnectionCase{"PseudoTerminal", PtyConnection}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StdioLine, ReaderGoneLosesCarrierWithoutKillingTheProcess) {
  Connection c;
  PipeConnection(c);
  auto line = MakeStdioLine(c.in, c.out, RealClock());
  line->open({});
  ASSERT_TRUE(line->carrier());
  c.closeNow(2);  // the reading end of the output

  // Writing to a pipe that has no reader raises SIGPIPE, whose default action ends the process, so
  // getting past this line is part of the test.
  line->send("hello");  // EPIPE, not SIGPIPE
  EXPECT_FALSE(line->carrier());
}

class StdioStall : public LineTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(StdioStall, NobodyReadingPastTheStallLimitLosesCarrier) {
  Connection c;
  GetParam().make(c);
  auto line = MakeStdioLine(c.in, c.out, RealClock(), /*stallLimit=*/0.2);
  line->open({});
  // Status flags belong to the open file, which every descriptor inherited or duplicated from it
  // shares, so O_NONBLOCK set here would reach the other program too.
  const int flagsBefore = fcntl(c.out, F_GETFL);

  auto start = steady_clock::now();
  // The pipe is in blocking mode: one write of more than it has room for would hang with nobody
  // reading, and the stall limit would not be reached.
  line->send(std::string(8 << 20, 'x'));
  EXPECT_GE(SecondsSince(start), 0.2);
  EXPECT_LT(SecondsSince(start), 3.0);
  EXPECT_FALSE(line->carrier());
  // Shared with the BBS: the line must not have made it non-blocking.
  EXPECT_EQ(fcntl(c.out, F_GETFL), flagsBefore);
}

INSTANTIATE_TEST_SUITE_P(Connections, StdioStall,
                         ::testing::Values(ConnectionCase{"Socket", SocketConnection},
                                           ConnectionCase{"Pipes", PipeConnection},
                                           ConnectionCase{"PseudoTerminal", PtyConnection}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StdioLine, DtrOffClosesTheConnection) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto line = MakeStdioLine(fds[0], fds[0], RealClock());
  line->open({});
  EXPECT_FALSE(line->hasModem());

  line->setDtr(false);
  char byte;
  // "" can mean the end or just two quiet seconds. The recv() after it tells them apart: 0 for the
  // end, -1 when nothing has come.
  EXPECT_EQ(ReadFromFd(fds[1], 1), "");
  EXPECT_EQ(recv(fds[1], &byte, 1, MSG_DONTWAIT), 0);  // end of file, not "nothing yet"
  EXPECT_FALSE(line->carrier());
  EXPECT_EQ(line->pollFd(), -1);
  // Raising DTR again does not bring the caller back.
  line->setDtr(true);
  EXPECT_FALSE(line->carrier());
  // The descriptor number is still taken (by /dev/null), not left dangling.
  EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
  line->close();
  ::close(fds[0]);
  ::close(fds[1]);
}

// ---------------------------------------------------------------------------
// A line a drop file names by its descriptor.

TEST_F(StdioLine, AnInheritedStreamSocketIsTheLineAndIsClosedOnceWithIt) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  // Type 2 takes a connected stream socket, and type 1, used further down, a terminal. The line
  // owns the descriptor from here on, so the test closes just the other end.
  auto line = MakeInheritedLine(2, fds[0], RealClock());
  ASSERT_TRUE(line);
  // No program the door starts keeps the caller's connection.
  EXPECT_TRUE(fcntl(fds[0], F_GETFD) & FD_CLOEXEC);
  line->open({});
  EXPECT_FALSE(line->hasModem());
  WriteToFd(fds[1], "key");
  EXPECT_EQ(ReadFromLine(*line, 3), "key");
  line->send("screen");
  EXPECT_EQ(ReadFromFd(fds[1], 6), "screen");
  EXPECT_TRUE(line->carrier());
  line->close();
  EXPECT_NE(fcntl(fds[0], F_GETFD), -1);  // closing the line is not closing the socket
  line.reset();
  // The number is free again once the line is destroyed, which shows that ownership ends there and
  // not in close().
  EXPECT_EQ(fcntl(fds[0], F_GETFD), -1);
  char byte;
  EXPECT_EQ(recv(fds[1], &byte, 1, MSG_DONTWAIT), 0);  // the caller's end sees the close
  ::close(fds[1]);
}

TEST_F(StdioLine, ThePeerClosingAnInheritedSocketLosesCarrier) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  auto line = MakeInheritedLine(2, fds[0], RealClock());
  ASSERT_TRUE(line);
  line->open({});
  ::close(fds[1]);
  EXPECT_TRUE(Eventually([&] { return !line->carrier(); }));
}

TEST_F(SerialLine, AnInheritedTtyIsARawSerialLine) {
  Pty pty;
  auto line = MakeInheritedLine(1, pty.slave, RealClock());
  ASSERT_TRUE(line);
  line->open({});
  ExpectRaw(pty.settings());
  WriteToFd(pty.master, "key");
  EXPECT_EQ(ReadFromLine(*line, 3), "key");
  line->send("screen");
  EXPECT_EQ(ReadFromFd(pty.master, 6), "screen");
  line->close();
}

TEST(InheritedLine, ADescriptorNotOfItsKindIsNoLine) {
  int sockets[2], pipes[2], datagrams[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  // The BBS's own server socket, handed on instead of a caller's.
  const int listening = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in loopback{};
  loopback.sin_family = AF_INET;
  loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback), 0);
  ASSERT_EQ(listen(listening, 1), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagrams), 0);
  ASSERT_EQ(pipe(pipes), 0);
  // The process number in the name keeps test runs at the same time from sharing the file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("ringmarch-inherited-" + std::to_string(getpid()));
  std::ofstream(file) << "not a socket";
  const int regular = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(regular, 0);
  int closed = ::dup(regular);
  ::close(closed);
  Pty pty;
  struct Case {
    const char* name;
    int type, fd;
  };
  // Besides descriptors of no use at all, a good socket is offered as type 1 and a terminal as
  // type 2, since the type and the descriptor have to agree.
  const Case cases[] = {
      {"a closed number", 2, closed},          {"a negative number", 2, -1},
      {"a regular file", 2, regular},          {"a pipe", 2, pipes[0]},
      {"a datagram socket", 2, datagrams[0]},  {"a tty for a socket", 2, pty.slave},
      {"a socket for a tty", 1, sockets[0]},   {"a pipe for a tty", 1, pipes[0]},
      {"an unknown comm type", 3, sockets[0]}, {"a listening socket", 2, listening},
  };
  for (const auto& c : cases) EXPECT_FALSE(MakeInheritedLine(c.type, c.fd, RealClock())) << c.name;
  // A refused descriptor still belongs to whoever offered it, so the test closes these itself.
  for (int fd :
       {sockets[0], sockets[1], pipes[0], pipes[1], datagrams[0], datagrams[1], regular, listening})
    ::close(fd);
  std::filesystem::remove(file);
}

TEST(ConnectAddress, TakesAPortOrAHostAndAPort) {
  // The cases sit on the edges: 65535 is the highest port and 65536 one too many, 0 is refused,
  // and an IPv6 host needs brackets because in "::1:23" the port cannot be told from the address.
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    const char* port;
  } cases[] = {
      {"2323", true, "", "2323"},
      {":2323", true, "", "2323"},
      {"bbs.example:23", true, "bbs.example", "23"},
      {"127.0.0.1:65535", true, "127.0.0.1", "65535"},
      {"[::1]:2323", true, "::1", "2323"},
      {"", false, "", ""},
      {"host:", false, "", ""},
      {"telnet", false, "", ""},
      {"0", false, "", ""},
      {"65536", false, "", ""},
      {"::1:23", false, "", ""},
      {"[::1]2323", false, "", ""},
      {"[]:23", false, "", ""},
      {"23x", false, "", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that an empty host, as for "2323", must really be written and not just
    // left alone.
    std::string host = "unchanged", port = "unchanged";
    EXPECT_EQ(ParseConnectAddress(c.text, host, port), c.ok) << c.text;
    // After a refusal the two strings are not checked, so a caller should not count on what they
    // hold.
    if (c.ok) {
      EXPECT_EQ(host, c.host) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

TEST(ConnectTcp, ConnectsOnTheLoopbackOrSaysWhyNot) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), size), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
  // The system chose the port, and sin_port holds it in network byte order.
  const std::string port = std::to_string(ntohs(a.sin_port));

  std::string why;
  FileDescriptor connected = ConnectTcp("127.0.0.1", port, RealClock(), why);
  ASSERT_TRUE(connected) << why;
  EXPECT_TRUE(fcntl(connected.get(), F_GETFD) & FD_CLOEXEC);
  // The connected socket must come back in blocking mode, whatever was used while connecting.
  EXPECT_FALSE(fcntl(connected.get(), F_GETFL) & O_NONBLOCK);
  const int served = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(served, 0);
  // The line takes over the descriptor, and `connected` must not be used after this.
  auto line = MakeSocketLine(std::move(connected), RealClock());
  line->open({});
  line->send("hi");
  char got[2];
  // TCP may deliver the two bytes apart; MSG_WAITALL waits for both.
  ASSERT_EQ(::recv(served, got, 2, MSG_WAITALL), 2);
  EXPECT_EQ(std::string(got, 2), "hi");
  ::close(served);
  EXPECT_TRUE(Eventually([&] { return !line->carrier(); }));
  line->close();

  ::close(listener);  // nothing answers on the port now
  // The host is empty, as ParseConnectAddress gives it for a bare port, and must still lead to
  // this machine for the refusal to come from the closed port.
  EXPECT_FALSE(ConnectTcp("", port, RealClock(), why));
  EXPECT_EQ(why, "Connection refused");
}

}  // namespace
