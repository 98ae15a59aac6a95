// One visit of the real door program for an end-to-end test: a fresh
// directory with the files a BBS leaves there, the program started on its
// terminals, waits for what the screens show (each with a deadline, a dump
// of the screens when it passes), and the steps every visit takes.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process.h"
#include "terminal.h"

namespace fs = std::filesystem;

// Generous enough for the AddressSanitizer build and a loaded machine; the
// game's own longest pause is 5 seconds.
constexpr std::chrono::seconds kScreenDeadline{20};

// STRESS=1 in the environment: the long runs of the tests that repeat.
bool StressRun();

constexpr const char* kConfigName = "ringmarch.cfg";
constexpr const char* kBbsName = "Ringside Test BBS";
constexpr const char* kCallerName = "Joe Tester";

// The 52 lines of a DOOR.SYS for a caller who called just now with an hour
// to play; `port` is line 1 ("COM0:" for a local visit), `speed` line 2.
std::vector<std::string> DoorSysLines(const std::string& port, const std::string& speed);

class Visit {
 public:
  Visit();
  // A node of a BBS whose game directory `gameDir` other nodes share (and
  // which outlives the visit): the door runs there, while the configuration
  // and the drop file are the node's own, in nodeDir(), named by their full
  // paths on the command line and in the configuration.
  explicit Visit(const fs::path& gameDir);
  ~Visit();
  Visit(const Visit&) = delete;
  Visit& operator=(const Visit&) = delete;

  // The working directory the door runs in.
  const fs::path& dir() const { return run_; }
  void writeFile(const std::string& name, const std::string& bytes) const;
  std::string readFile(const std::string& name) const;
  // Where the configuration and the drop file are: dir() but for a node.
  const fs::path& nodeDir() const { return node_; }
  std::string readNodeFile(const std::string& name) const;

  // The four-line configuration naming DOOR.SYS, and the drop file itself.
  void writeConfig() const;
  void writeDoorSys(const std::vector<std::string>& lines) const;
  // A configuration naming DOOR32.SYS in upper case, and the 11 lines the
  // BBS wrote in lower case, as Linux BBS software does: a caller with ANSI
  // whose line is comm type `commType` on descriptor `handle`, the
  // emulation written as `emulation` (Mystic's "1", Maximus NG's "ANSI").
  void writeDoor32(const std::string& commType, int handle,
                   const std::string& emulation = "1") const;

  // The ways a BBS starts the door. Local and remote visits have the
  // sysop's console on a pseudo-terminal (the program's controlling
  // terminal); a remote caller is on another one, named with --port. The
  // stdio visits run with --stdio --no-console, the caller on a socket or
  // on a pseudo-terminal left as the BBS found it (cooked, echo on).
  // `env` changes the door's environment, the sysop's ("NAME=value", or
  // "NAME" to take it away).
  void startLocal(const std::vector<std::string>& env = {});
  void startRemote(const std::vector<std::string>& env = {});
  // `options` go before the configuration (--telnet, --charset utf8);
  // `flavour` is what the caller's terminal speaks.
  // With `stderrToo` the socket is stderr as well, as inetd starts a door.
  void startStdioSocket(const std::vector<std::string>& options = {}, bool stderrToo = false);
  void startStdioPty(const std::vector<std::string>& options = {},
                     Terminal::Flavour flavour = Terminal::Flavour::Caller);
  // The door started next, whichever way, has the sysop's console on a
  // pseudo-terminal instead of --no-console: as its controlling terminal
  // (with --stdio, its /dev/tty and nothing more), else also as its stdin,
  // stdout and stderr; `env` as for startLocal.
  void withConsole(const std::vector<std::string>& env = {});
  // The sysop's terminal of the door started next has `rows` rows instead
  // of 25; without `reportsSize` its pty tells 0x0. The door then gets no
  // LINES or COLUMNS from the environment: it learns the size (or that there
  // is none) from the terminal alone.
  void sysopTerminal(int rows, bool reportsSize = true) { sysopShape_ = {rows, reportsSize}; }
  // The caller on a pseudo-terminal named with --port, --no-console, and no
  // terminal for the door itself, as a BBS started from a script runs it:
  // stdin /dev/null, stdout and stderr appended to files.
  void startOnPort();
  // The door with no terminal at all, as from a script: stdin /dev/null,
  // stdout and stderr into files; `args` are the whole command line.
  void startWithoutTerminal(std::vector<std::string> args);
  // The door as DOOR32.SYS software starts it: the caller's socket left open
  // across the exec as a descriptor of its own (the rig's others are
  // close-on-exec), no terminal and no console. `writeFiles` gets that
  // descriptor's number, for the drop file's line 2, before the door starts.
  void startWithInheritedSocket(const std::function<void(int handle)>& writeFiles);
  // The door started next with an inherited descriptor shares it with the
  // rig, as a BBS keeps its own copy of the caller's connection while its
  // door runs: the door's close is then no hang-up. bbsCopy() is the rig's
  // copy (-1 before), closed with the visit.
  void keepBbsCopy() { keepBbsCopy_ = true; }
  int bbsCopy() const { return bbsCopy_; }
  // The same with a listening socket on the loopback instead of a caller's
  // connection: a BBS handing on its own server socket by mistake.
  void startWithInheritedListener(const std::function<void(int handle)>& writeFiles);
  // The same with a real client at the far end: the test listens on the
  // loopback, Debian's telnet client (on the caller's pseudo-terminal)
  // connects, and the socket accepted is the one the door inherits.
  void startWithTelnetClient(const std::function<void(int handle)>& writeFiles);
  // Debian's telnet client again, its connection on the door's stdin and
  // stdout (--stdio --telnet), as inetd or socat run a door.
  void startStdioWithTelnetClient();
  // The door told to --connect to a server of the test on the loopback,
  // whose end of the connection is the caller; no console. Without
  // `accept` nothing listens on the port.
  void startConnecting(bool accept = true);
  // The telnet client of startWithTelnetClient.
  Process& client() { return *client_; }
  // The door started next writes no file past `bytes` (RLIMIT_FSIZE, with
  // SIGXFSZ ignored): a longer write fails with EFBIG, as on a full disk.
  void limitFileSize(std::uint64_t bytes) { fileSizeLimit_ = bytes; }
  // Run by root, the door started next runs as nobody, and everything in
  // the visit's directories so far becomes nobody's: permissions then bind
  // it as they bind a BBS's own user. False (nothing changed) when the
  // test does not run as root.
  bool runAsNobodyIfRoot();
  // What the door wrote to stderr (when it did not go to a terminal).
  std::string errorOutput() const;

  Terminal& sysop() { return *sysop_; }
  Terminal& caller() { return *caller_; }
  Process& process() { return *process_; }

  // Pumps every terminal until `ready` holds. Past the deadline, or when
  // the door ends first, the test fails with `what` and the screens, the
  // child is killed, and false comes back.
  bool waitFor(const std::string& what, const std::function<bool()>& ready,
               std::chrono::seconds deadline = kScreenDeadline);
  // The same, but the door's end is no failure: true once `ready` holds or
  // the door has ended (running() tells which).
  bool waitForOrEnd(const std::string& what, const std::function<bool()>& ready,
                    std::chrono::seconds deadline = kScreenDeadline);
  // `text` (plain ASCII) at row r, column col of `screen`, and the cursor
  // right after it: the question is out and its input waits.
  bool waitForPrompt(Terminal& screen, int r, int col, std::string_view text);
  // The door's exit, the terminals pumped meanwhile; false (with a dump) past
  // the deadline.
  bool waitForExit(std::chrono::seconds deadline = kScreenDeadline);

  // Stops the door now (a failed test must not leave it running).
  void kill();
  std::string dump() const;

 private:
  bool waitUntil(const std::string& what, const std::function<bool()>& ready,
                 std::chrono::seconds deadline, bool endIsFailure);
  // `controllingTerminal`: stdin becomes it. A console asked for with
  // withConsole takes its place here.
  void start(std::vector<std::string> args, int in, int out, int err, bool controllingTerminal,
             const std::vector<std::string>& env = {});
  // Starts the door with `socket` left open across the exec; `writeFiles`
  // gets its number first.
  void startInheriting(int socket, const std::function<void(int handle)>& writeFiles);
  // Starts the telnet client on the caller's pseudo-terminal and returns the
  // connection it made (-1 after a failure).
  int connectTelnetClient();
  std::vector<Terminal*> terminals();
  // The configuration as the command line names it.
  std::string configArgument() const;

  fs::path root_;  // removed at the end: the working directory (a node: its own one) and stderr
  fs::path run_;
  fs::path node_;  // the configuration and the drop file
  bool shared_ = false;
  std::optional<Terminal> sysop_;
  std::optional<Terminal> caller_;
  std::unique_ptr<Process> process_;
  std::unique_ptr<Process> client_;
  std::optional<std::uint64_t> fileSizeLimit_;
  std::optional<std::pair<uid_t, gid_t>> user_;
  std::optional<std::vector<std::string>> consoleEnv_;  // withConsole's
  bool keepBbsCopy_ = false;
  int bbsCopy_ = -1;
  std::optional<std::pair<int, bool>> sysopShape_;  // sysopTerminal's
  // The sysop's terminal, shaped as sysopTerminal said.
  Terminal sysopPty() const;
};

// What a won computer match leaves for the checks after it.
struct MatchPlayed {
  int turns = 0;
};

// The enrolment questions answered on `screen` with keys from `keys`: height
// 5'11'', age 30, male, alias "The Crusher".
bool Enrol(Visit& visit, Terminal& keys, Terminal& screen);

// The instructions question and the enrolment's first four answered key by
// key (N, 5'11'', 30, M), each followed by what the terminal printed: the
// answer once (nothing echoes it but the door) and the next question, up to
// the alias question waiting.
void AnswerEnrolmentEchoingOnce(Visit& visit, Terminal& caller);
// From the opponent's introduction to the Hold prompt: the card is read for
// his favourite holds, then Enter; returns the holds in the order PlayToWin
// names them, his favourites first.
std::optional<std::vector<int>> OpenComputerMatch(Visit& visit, Terminal& keys, Terminal& screen);
// Each hold is worth naming this many times: from the 15th on it does nothing.
constexpr int kUsesThatWork = 14;
// The YOU WON banner of a won match, the YOU LOST one of a lost one, is on
// the screen.
bool AtWinScreen(const Terminal& screen);
bool AtLoseScreen(const Terminal& screen);

// From the opponent's introduction to the win screen: the card is read for
// his favourite holds, then holds are named (each at most 14 times, the best
// first) until the win screen shows.
std::optional<MatchPlayed> PlayToWin(Visit& visit, Terminal& keys, Terminal& screen);

// PlayToWin for a match whose end the door may not show: holds are named the
// same way until the error trap's ERROR! screen shows or the door has ended
// (a store that fails at the win ends the visit). False (with a dump) when
// neither came after every hold.
bool PlayUntilTheTrap(Visit& visit, Terminal& keys, Terminal& screen);

// Names `hold` at the Hold prompt and waits for the next prompt (or the end
// of the match).
bool NameHold(Visit& visit, Terminal& keys, Terminal& screen, int hold);
// The Hold prompt is out and waits for an answer.
bool AtHoldPrompt(const Terminal& screen);

// The thank-you lines of a visit ending back to the BBS, the first at row r:
// "Thank you for using" in yellow with the title in light red, centred on
// its 29 characters; two rows down the BBS's name, light magenta in light
// cyan, centred on 44.
void ExpectGoodbye(const Terminal& screen, int r);

// Users.dat's 66-byte record, field by field.
std::string PlayerRecordBytes(const std::string& name, const std::string& height,
                              const std::string& age, const std::string& alias, int weight,
                              int score);
// Heavy.dat's 92-byte record, field by field.
std::string TitleRecordBytes(const std::string& name, int championFlag, const std::string& comment);

// What a terminal shows of some bytes, in order: escape sequences and
// control codes taken out.
std::string PrintedText(std::string_view bytes);

// A text file's lines without their CR LF ends (a last line without one
// counts too).
std::vector<std::string> CrLfLines(const std::string& bytes);
// Today's date as the door writes it, mm-dd-yyyy.
std::string TodayMmDdYyyy();
