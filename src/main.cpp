// ringmarch: the door program. Parses the options, builds the real platform
// (the sysop's terminal, the caller's line, the clock) and runs one visit.
// Exit status: 0 after a visit ended through the door's exit, 1 after the
// error trap or a failed start, 2 for a usage error.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "door/command_line.h"
#include "door/door.h"
#include "door/errors.h"
#include "door/guards.h"
#include "door/notices.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/line.h"
#include "session/driver.h"

namespace ringmarch {

namespace {

constexpr const char* kUsage =
    "usage: ringmarch [options] CONFIG [/N]\n"
    "\n"
    "Runs one caller's visit of the Ringmarch wrestling door.\n"
    "\n"
    "  CONFIG         the configuration file: four lines, the drop file's path, the BBS's\n"
    "                 name, the sysop's first name and last name\n"
    "  /N             a slash and one digit after a blank: the serial interrupt line\n"
    "\n"
    "options:\n"
    "  --port DEVICE  the caller's serial line (default COM1..COM4 = /dev/ttyS0..3)\n"
    "  --stdio        the caller is on stdin/stdout; the sysop's console is /dev/tty\n"
    "  --connect [HOST:]PORT\n"
    "                 the caller is on a TCP server the BBS runs (the loopback unless a\n"
    "                 host is named), which does the telnet itself\n"
    "  --telnet       the caller's client speaks telnet (with --stdio or --connect; a\n"
    "                 DOOR32.SYS socket always does)\n"
    "  --charset SET  what the caller's terminal shows: cp437 (the default) or utf8\n"
    "  --no-console   draw nothing on the local terminal\n"
    "  --help         this text\n"
    "  --version      the program's version\n"
    "\n"
    "drop files read and written back: DOOR.SYS, CALLINFO.BBS, CHAIN.TXT, DORINFOx.DEF,\n"
    "SFDOORS.DAT, USERINFO.DAT, PCBOARD.SYS, USERS.SYS; read only: DOOR32.SYS (its comm\n"
    "type 2 socket or type 1 tty, on the descriptor its line 2 names, is the caller's line)\n"
    "files in the working directory: Users.dat (roster), RGM31.BUL (top ten) with the\n"
    "bulletins RGM31.BLT and RGM31G.BLT, Heavy.dat (title ladder), Heavy.log (title\n"
    "matches), PLAYER.HLP (instructions), HWKLIB.ERR (error log)\n"
    "sysop keys: F3 printer, F4 page bell, F5 shell, F7 alarm, F8 throw out, F9 display,\n"
    "F10 chat, Up/Down time, Left/Right level, Home legend, Alt-X/Alt-N (PCBoard)\n";

void RestoreTerminals() {
  RestoreLineTerminals();
  RestoreTerminalNow();
}

// A crash must still give the caller's line and the sysop's terminal back.
void FatalSignal(int sig) {
  RestoreTerminals();
  const char msg[] = "ringmarch: fatal signal, terminal settings restored\n";
  ssize_t ignored = ::write(2, msg, sizeof msg - 1);
  (void)ignored;
  ::_exit(128 + sig);
}

// An interrupt or a quit (kill -INT, Ctrl-C where the terminal is not raw)
// ends the visit as SIGTERM does: through the door's exit, with the drop
// file written back and both terminals given back. A signal the BBS
// started the door with ignored stays ignored.
void TreatInterruptsAsTermination() {
  struct sigaction term {};
  sigaction(SIGTERM, nullptr, &term);
  for (int sig : {SIGINT, SIGQUIT}) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN)
      sigaction(sig, &term, nullptr);
  }
}

void InstallFatalHandlers() {
  struct sigaction sa {};
  sa.sa_handler = FatalSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND;
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
  std::atexit(RestoreTerminals);
}

// With --stdio the sysop's terminal is /dev/tty, unless there is none or it
// is the caller's own terminal: a BBS running the door on the caller's pty
// makes that pty the door's controlling terminal.
bool TtyIsTheCallers() {
  if (!FileDescriptor(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC))) return true;
  const pid_t session = ::getsid(0);
  for (int std : {0, 1})
    if (::isatty(std) && ::tcgetsid(std) == session) return true;
  return false;
}

// A command line the door cannot take: what is wrong, then the usage text.
int UsageError(const std::string& what) {
  std::fprintf(stderr, "ringmarch: %s\n\n", what.c_str());
  std::fputs(kUsage, stderr);
  return 2;
}

// Runs the error trap for a failure nothing else caught.
int Trap(Door& door, const DoorFailure& failure) {
  try {
    HandleRunTimeError(door, failure);
  } catch (const VisitEnd& end) {
    return end.exitCode;
  }
  return 1;
}

}  // namespace

}  // namespace ringmarch

using namespace ringmarch;

int main(int argc, char** argv) {
  const CommandLine cmd = ParseCommandLine(argc, argv);
  switch (cmd.action) {
    case CommandLine::Action::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case CommandLine::Action::Version:
      std::puts("Ringmarch v3.1");
      return 0;
    case CommandLine::Action::Error:
      if (cmd.showUsage) return UsageError(cmd.error);
      std::fprintf(stderr, "ringmarch: %s\n", cmd.error.c_str());
      return 2;
    case CommandLine::Action::Run:
      break;
  }
  const std::string& port = cmd.port;
  const bool stdio = cmd.stdio, noConsole = cmd.noConsole, connect = cmd.connect;
  const bool telnet = cmd.telnet, utf8 = cmd.utf8;
  const std::string& tail = cmd.tail;

  InstallLineSignalHandlers();
  TreatInterruptsAsTermination();
  InstallFatalHandlers();
  auto clock = MakeSystemClock();
  // Nothing the sysop is told on stderr may reach the caller: inetd gives a
  // --stdio door one socket for all three.
  if (stdio && (StderrIsDescriptor(0) || StderrIsDescriptor(1))) MuteSysopLines(true);
  std::unique_ptr<Console> console;
  if (!noConsole && !(stdio && TtyIsTheCallers()))
    console = OpenTerminalConsole(stdio ? "/dev/tty" : "");
  // What the door tells the sysop on stderr waits until the console is gone.
  if (console) HoldSysopLines();
  NullConsole none;
  // What passes between the door and the device: telnet next to the device,
  // the caller's character set next to the door.
  auto wrap = [utf8](std::unique_ptr<Line> device, bool speaksTelnet) {
    if (speaksTelnet) device = WithTelnet(std::move(device));
    return utf8 ? WithUtf8(std::move(device)) : std::move(device);
  };
  std::unique_ptr<Line> device;
  if (connect) {
    std::string why;
    if (FileDescriptor socket = ConnectTcp(cmd.connectHost, cmd.connectPort, *clock, why)) {
      device = MakeSocketLine(std::move(socket), *clock);
    } else {
      TellSysop("cannot connect to " +
                    (cmd.connectHost.empty() ? std::string("localhost") : cmd.connectHost) + ":" +
                    cmd.connectPort,
                why);
      device = MakeUnavailableLine();
    }
  } else {
    device = stdio ? MakeStdioLine(*clock) : MakeSerialLine(port, *clock);
  }
  auto line = std::make_unique<LineSlot>(wrap(std::move(device), telnet));
  Screen screen;
  LcgRandom random;
  Door door(screen, console ? *console : none, *line, *clock, random);
  door.consolePresent = console != nullptr;
  door.terminalMissing = !noConsole && !stdio && console == nullptr;
  if (!stdio && !connect) door.serialPort = port;
  // The command line's choice of line holds over a drop file's.
  if (!stdio && !connect && port.empty()) {
    door.useInheritedLine = [&line, &clock, &wrap, &door](int commType, int handle) {
      auto inherited = MakeInheritedLine(commType, handle, *clock);
      if (!inherited) throw DoorFailure{ErrorCode::DeviceUnavailable};
      if (StderrIsDescriptor(handle)) MuteSysopLines(true);
      // A socket from DOOR32.SYS software comes from its telnet server.
      line->replace(wrap(std::move(inherited), commType == 2));
    };
  }
  InstallGuards(door);

  int status = 1;
  try {
    RunVisit(door, tail);
  } catch (const VisitEnd& end) {
    status = end.exitCode;
  } catch (const DoorFailure& f) {
    status = Trap(door, f);
  } catch (const std::bad_alloc&) {
    status = Trap(door, DoorFailure{7});  // out of memory
  } catch (const std::out_of_range&) {
    status = Trap(door, DoorFailure{9});  // subscript out of range
  } catch (const std::exception&) {
    status = Trap(door, DoorFailure{5});  // illegal function call
  }
  door.console.draw(screen);
  line->close();
  if (console) {
    console.reset();
    ReleaseSysopLines();
  }
  return status;
}
