// The visit rig of the end-to-end tests: directories, drop files, starting
// the door, waits with deadlines, and the game's common steps.
#include "visit_rig.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The 64 bytes hold the short formats used here with room to spare: "%m-%d-%Y", the longest
// result, comes to 10 characters. A format whose result did not fit would leave the buffer's
// contents undefined.
std::string LocalTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// resize cuts as well as pads: a name of 30 characters in a 25 wide field loses its last 5. The
// result has the exact width either way, so that the fields after it keep their offsets in a
// record.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Two bytes, low byte first: 400 is 0x0190 and gives 0x90 0x01, and -1 gives 0xFF 0xFF. The braces
// build the string from two characters, so a zero byte counts like the others and does not end it.
std::string Int16Bytes(int value) {
  const auto v = static_cast<std::uint16_t>(value);
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// Control bytes shown as \xNN, so that a dump of raw bytes stays readable.
std::string Visible(std::string_view bytes) {
  std::string out;
  // Read as unsigned, bytes from 0x80 up stay out of the control branch and pass unchanged, so
  // UTF-8 survives; a carriage return comes out as \x0d.
  for (unsigned char c : bytes) {
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// A TCP server on the loopback with a port of the system's choosing.
int Listen(int& port) {
  // The port in the zeroed address is 0, which asks the system to choose one; getsockname then
  // reads the choice back into the same struct. On failure `port` keeps its old value and -1 comes
  // back; on success the caller owns the descriptor.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), size) != 0 || ::listen(fd, 1) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    // The message is made before the close, which could change errno.
    ADD_FAILURE() << "no listening socket: " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  port = ntohs(a.sin_port);
  return fd;
}

// The first connection to `listener` within the deadline, or -1.
int AcceptOne(int listener) {
  pollfd p{listener, POLLIN, 0};
  // A listener of -1 from a failed Listen skips the poll and is reported here as well. The
  // deadline is in seconds and poll wants milliseconds: 20 becomes 20000. The listener stays open
  // for the caller to close.
  if (listener < 0 || ::poll(&p, 1, static_cast<int>(kScreenDeadline.count() * 1000)) != 1) {
    ADD_FAILURE() << "nobody connected";
    return -1;
  }
  // On Linux an accepted socket does not take over the listener's close-on-exec flag, so it is
  // asked for again.
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// Takes away spaces only, at both ends; a text of nothing but spaces becomes empty.
std::string Trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  const auto first = s.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : s.substr(first);
}

}  // namespace

bool StressRun() {
  const char* stress = std::getenv("STRESS");
  return stress != nullptr && std::string(stress) == "1";
}

std::vector<std::string> DoorSysLines(const std::string& port, const std::string& speed) {
  const std::string today = LocalTimeText("%m/%d/%y");
  const std::string now = LocalTimeText("%H:%M");
  return {
      port,           // 1 port
      speed,          // 2 speed
      "8",            // 3 data bits
      "1",            // 4 node
      "38400",        // 5 DTE rate
      "Y",            // 6 local display
      "N",            // 7 printer
      "N",            // 8 page bell
      "N",            // 9 caller alarm
      kCallerName,    // 10 user name
      "Ringtown",     // 11 city
      "555-0100",     // 12 home phone
      "555-0101",     // 13 data phone
      "",             // 14 password
      "100",          // 15 security level
      "7",            // 16 times on
      today,          // 17 last date on
      "3600",         // 18 seconds left
      "60",           // 19 minutes left
      "GR",           // 20 graphics
      "24",           // 21 screen length
      "N",            // 22 expert mode
      "1",            // 23 conferences
      "1",            // 24 conference
      "12/31/99",     // 25 expiration
      "2",            // 26 user record
      "Z",            // 27 protocol
      "3",            // 28 uploads
      "4",            // 29 downloads
      "0",            // 30 download K today
      "1024",         // 31 download K limit
      "01/01/70",     // 32 birthday
      ".",            // 33 main path
      ".",            // 34 gen path
      "Sam Sysop",    // 35 sysop
      "Joey",         // 36 alias
      "00:00",        // 37 event time
      "Y",            // 38 error correcting
      "Y",            // 39 ANSI in NG
      "Y",            // 40 record locking
      "7",            // 41 default colour
      "0",            // 42 time credits
      today,          // 43 last new files scan
      now,            // 44 call time
      now,            // 45 last call time
      "10",           // 46 max daily files
      "0",            // 47 files today
      "0",            // 48 upload K
      "0",            // 49 download K
      "A test call",  // 50 comment
      "0",            // 51 doors opened
      "0",            // 52 messages left
  };
}

// mkdtemp writes the unique name over the X's in place, hence the string that is not const. The
// door runs in node1, one level below root_, so the stdout and stderr files the start methods put
// in root_ do not mix with the door's own files.
Visit::Visit() {
  std::string pattern = (fs::temp_directory_path() / "ringmarch-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  run_ = root_ / "node1";
  fs::create_directory(run_);
  node_ = run_;
}

// run_ lies outside root_ here, so the destructor's removal of root_ leaves the shared game
// directory alone. shared_ turns the configuration and drop file names into full paths, because
// the door does not run where they are.
Visit::Visit(const fs::path& gameDir) {
  std::string pattern = (fs::temp_directory_path() / "ringmarch-e2e-node-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  run_ = gameDir;
  node_ = root_ / "node";
  fs::create_directory(node_);
  shared_ = true;
}

Visit::~Visit() {
  // The door is stopped before its terminals and its directory go away under it.
  kill();
  if (bbsCopy_ >= 0) ::close(bbsCopy_);
  process_.reset();
  sysop_.reset();
  caller_.reset();
  std::error_code ignored;
  // With the error_code, a removal that fails does not throw out of the destructor.
  fs::remove_all(root_, ignored);
}

// Hands over only what exists at the time of the call: a file the test writes afterwards belongs
// to root again. For a node, root_ holds the node's own directory but not the shared game
// directory, which keeps its owner.
bool Visit::runAsNobodyIfRoot() {
  if (::geteuid() != 0) return false;
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) return false;
  user_ = {nobody->pw_uid, nobody->pw_gid};
  const auto give = [&](const fs::path& p) {
    // lchown changes a symbolic link itself, not the file it points to, which may lie outside the
    // visit.
    if (::lchown(p.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
      ADD_FAILURE() << "chown " << p << ": " << std::strerror(errno);
  };
  // The iterator below lists what is inside root_ but not root_ itself.
  give(root_);
  for (const auto& entry : fs::recursive_directory_iterator(root_)) give(entry.path());
  return true;
}

// Binary, so that the CR LF ends and control bytes of the door's files arrive as given; an
// existing file is replaced whole.
void Visit::writeFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(run_ / name, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// A file that is missing or cannot be opened reads as an empty string, so a test that must tell it
// from an empty file has to check for its existence.
std::string Visit::readFile(const std::string& name) const {
  std::ifstream in(run_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// As readFile, a missing file included, but from node_; without a shared game directory the two
// look in the same place.
std::string Visit::readNodeFile(const std::string& name) const {
  std::ifstream in(node_ / name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void Visit::writeConfig() const {
  // A relative name would be looked up in the door's working directory, which for a node is the
  // shared one and not where writeDoorSys puts the file.
  const std::string dropFile = shared_ ? (node_ / "DOOR.SYS").string() : "DOOR.SYS";
  std::ofstream out(node_ / kConfigName, std::ios::binary | std::ios::trunc);
  out << dropFile + "\r\n" + kBbsName + "\r\nSam\r\nSysop\r\n";
}

void Visit::writeDoorSys(const std::vector<std::string>& lines) const {
  std::string bytes;
  // The last line gets its CR LF too. Neither the number of lines nor their content is checked, so
  // a test can write a short or odd drop file on purpose.
  for (const auto& l : lines) bytes += l + "\r\n";
  std::ofstream out(node_ / "DOOR.SYS", std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Visit::configArgument() const {
  return shared_ ? (node_ / kConfigName).string() : kConfigName;
}

// Takes the place of writeConfig and writeDoorSys together: it writes under the same configuration
// name, so whichever is called last decides which drop file the door reads. With commType "2" and
// handle 20 the file begins "2", "20", "38400".
void Visit::writeDoor32(const std::string& commType, int handle,
                        const std::string& emulation) const {
  writeFile(kConfigName, std::string("DOOR32.SYS\r\n") + kBbsName + "\r\nSam\r\nSysop\r\n");
  std::string bytes;
  for (const std::string& line :
       {commType, std::to_string(handle), std::string("38400"), std::string("Mystic BBS 1.12 A47"),
        std::string("17"), std::string(kCallerName), std::string("Joey"), std::string("30"),
        std::string("60"), emulation, std::string("1")})
    bytes += line + "\r\n";
  writeFile("door32.sys", bytes);
}

// Only reads the shape and leaves it set, because start has yet to see it to drop LINES and
// COLUMNS; start is what clears it.
Terminal Visit::sysopPty() const {
  if (!sysopShape_) return Terminal::Pty(Terminal::Flavour::Sysop);
  return Terminal::Pty(Terminal::Flavour::Sysop, sysopShape_->first, sysopShape_->second);
}

// The optional being set is the request, so an empty `env` asks for a console as well. start takes
// it up and clears it.
void Visit::withConsole(const std::vector<std::string>& env) {
  consoleEnv_ = env;
}

// Every way of starting the door ends here. The requests of withConsole and sysopTerminal are used
// up by one start, while the file size limit and the user stay set for later starts of the same
// visit. The descriptors remain the caller's to close.
void Visit::start(std::vector<std::string> args, int in, int out, int err, bool controllingTerminal,
                  const std::vector<std::string>& env) {
  std::vector<std::string> environment = env;
  int tty = -1;  // a controlling terminal that is no standard descriptor
  if (consoleEnv_) {
    // The start methods put --no-console on the command line without knowing of the request, so it
    // is taken off again here.
    args.erase(std::remove(args.begin(), args.end(), "--no-console"), args.end());
    environment.insert(environment.end(), consoleEnv_->begin(), consoleEnv_->end());
    consoleEnv_.reset();
    // A sysop's terminal that startLocal or startRemote has just made is kept.
    if (!sysop_) sysop_.emplace(sysopPty());
    tty = sysop_->slaveFd();
    // With --stdio the standard descriptors carry the caller, so they stay as passed and the
    // sysop's terminal goes along only as controllingTerminalFd. Otherwise it replaces all three,
    // and tty returns to -1 because stdin then names the controlling terminal. So startStdioSocket
    // keeps its socket on stdin, while startOnPort loses /dev/null to the console.
    if (std::find(args.begin(), args.end(), "--stdio") == args.end()) {
      in = out = err = tty;
      controllingTerminal = true;
      tty = -1;
    }
  }
  Launch launch;
  launch.binary = RINGMARCH_BINARY;
  launch.args = std::move(args);
  launch.workDir = run_;
  launch.stdinFd = in;
  launch.stdoutFd = out;
  launch.stderrFd = err;
  launch.controllingTerminal = controllingTerminal;
  launch.controllingTerminalFd = tty;
  // The sysop's terminal is an 80x25 xterm with UTF-8; nothing of the
  // environment the tests run in may say otherwise.
  launch.env = {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "COLUMNS=80", "LINES=25"};
  if (sysopShape_) {
    // Bare names take a variable away, so they have to come after the two settings they undo.
    launch.env.insert(launch.env.end(), {"LINES", "COLUMNS"});
    sysopShape_.reset();
  }
  // The test's entries come last, after the rig's defaults, so that a test can change one of them.
  launch.env.insert(launch.env.end(), environment.begin(), environment.end());
  launch.fileSizeLimit = fileSizeLimit_;
  launch.user = user_;
  // The new Process is constructed before the assignment destroys the one of an earlier start.
  process_ = std::make_unique<Process>(launch);
}

// No caller's terminal is made: in a visit started only this way, caller() has nothing to return.
void Visit::startLocal(const std::vector<std::string>& env) {
  sysop_.emplace(sysopPty());
  const int tty = sysop_->slaveFd();
  start({configArgument()}, tty, tty, tty, true, env);
}

// The caller's terminal reaches the door by its path alone and the door opens it itself; the
// descriptors handed over are all the sysop's.
void Visit::startRemote(const std::vector<std::string>& env) {
  sysop_.emplace(sysopPty());
  caller_.emplace(Terminal::Pty(Terminal::Flavour::Caller));
  const int tty = sysop_->slaveFd();
  start({"--port", caller_->slavePath(), configArgument()}, tty, tty, tty, true, env);
}

// The rig closes its copy of the door's end once the door has its own, so that the caller's side
// sees a hang-up when the door closes. The stderr file is made even with stderrToo; the door is
// just not given it then.
void Visit::startStdioSocket(const std::vector<std::string>& options, bool stderrToo) {
  int doorEnd = -1;
  caller_.emplace(Terminal::Socket(doorEnd));
  const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  std::vector<std::string> args = {"--stdio", "--no-console"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(configArgument());
  start(args, doorEnd, doorEnd, stderrToo ? doorEnd : err, false);
  ::close(doorEnd);
  ::close(err);
}

void Visit::startStdioPty(const std::vector<std::string>& options, Terminal::Flavour flavour) {
  caller_.emplace(Terminal::Pty(flavour));
  // This descriptor belongs to the Terminal, so it is not closed after the start as a socket's end
  // is.
  const int tty = caller_->slaveFd();
  const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  std::vector<std::string> args = {"--stdio", "--no-console"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(configArgument());
  start(args, tty, tty, err, false);
  ::close(err);
}

void Visit::startOnPort() {
  caller_.emplace(Terminal::Pty(Terminal::Flavour::Caller));
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // With O_APPEND a second start in the same visit adds to these files instead of writing over the
  // first one's output from the beginning.
  const int out =
      ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int err =
      ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  start({"--port", caller_->slavePath(), "--no-console", configArgument()}, in, out, err, false);
  ::close(in);
  ::close(out);
  ::close(err);
}

// No configuration is added to `args`: a test that wants one named has to pass it.
void Visit::startWithoutTerminal(std::vector<std::string> args) {
  const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out = ::open((root_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  start(std::move(args), in, out, err, false);
  ::close(in);
  ::close(out);
  ::close(err);
}

// Takes over `socket` and closes it, so callers must not use it afterwards.
void Visit::startInheriting(int socket, const std::function<void(int handle)>& writeFiles) {
  // The copy gets the lowest free number from 20 up, clear of the standard descriptors. An exec
  // keeps descriptor numbers, so the number written to the drop file is also the right one inside
  // the door.
  const int handle = fcntl(socket, F_DUPFD, 20);  // without close-on-exec: inherited
  ::close(socket);
  if (handle < 0) ADD_FAILURE() << "no descriptor for the caller's socket";
  // The files must be there before the start, and cannot be written sooner since they name the
  // handle.
  writeFiles(handle);
  const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  start({"--no-console", configArgument()}, quiet, quiet, err, false);
  ::close(quiet);
  ::close(err);
  // This comes after the start on purpose: close-on-exec set any earlier would have kept the
  // handle from the door too.
  if (keepBbsCopy_) {
    // Kept as the BBS's, and by nothing started later.
    fcntl(handle, F_SETFD, FD_CLOEXEC);
    bbsCopy_ = handle;
  } else {
    ::close(handle);  // the door's copy is the only one left
  }
}

void Visit::startWithInheritedSocket(const std::function<void(int handle)>& writeFiles) {
  int doorEnd = -1;
  caller_.emplace(Terminal::Socket(doorEnd));
  startInheriting(doorEnd, writeFiles);
}

// Nobody connects, so the port number goes unused and no caller's terminal exists. If no listener
// could be made, no door is started either.
void Visit::startWithInheritedListener(const std::function<void(int handle)>& writeFiles) {
  int port = 0;
  if (const int listener = Listen(port); listener >= 0) startInheriting(listener, writeFiles);
}

// The listener comes first because its port goes on telnet's command line. A connection made
// before AcceptOne runs waits in the listener's queue, so the client's speed does not matter. The
// caller owns the socket returned.
int Visit::connectTelnetClient() {
  int port = 0;
  const int listener = Listen(port);
  caller_.emplace(Terminal::Pty(Terminal::Flavour::Caller));
  Launch launch;
  launch.binary = "/usr/bin/telnet";
  launch.args = {"127.0.0.1", std::to_string(port)};
  launch.workDir = run_;
  launch.stdinFd = launch.stdoutFd = launch.stderrFd = caller_->slaveFd();
  launch.controllingTerminal = true;
  launch.env = {"TERM=ansi", "HOME=" + root_.string()};  // no ~/.telnetrc of the tester's
  // Kept apart from process_: waitUntil has to know whether the client still relays after the door
  // has ended.
  client_ = std::make_unique<Process>(launch);
  const int socket = AcceptOne(listener);
  if (listener >= 0) ::close(listener);
  return socket;
}

void Visit::startWithTelnetClient(const std::function<void(int handle)>& writeFiles) {
  if (const int socket = connectTelnetClient(); socket >= 0) startInheriting(socket, writeFiles);
}

// After the start the rig closes its copy of the connection; a copy left open would keep telnet
// connected after the door's end, and waitUntil counts on the client ending by itself.
void Visit::startStdioWithTelnetClient() {
  const int socket = connectTelnetClient();
  if (socket < 0) return;
  const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  start({"--stdio", "--telnet", "--no-console", configArgument()}, socket, socket, err, false);
  ::close(socket);
  ::close(err);
}

// The door starts before the rig accepts, which works because the system completes the connection
// for a listening socket and queues it. caller() may be used only after a start with `accept`
// whose connection arrived.
void Visit::startConnecting(bool accept) {
  int port = 0;
  const int listener = Listen(port);
  if (!accept) ::close(listener);  // the port stays free: nothing answers there
  const int quiet = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const int err = ::open((root_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  start({"--connect", std::to_string(port), "--no-console", configArgument()}, quiet, quiet, err,
        false);
  ::close(quiet);
  ::close(err);
  if (!accept) return;
  const int socket = AcceptOne(listener);
  ::close(listener);
  if (socket >= 0) caller_.emplace(Terminal::OverSocket(socket));
}

// Empty after startLocal and startRemote, which put stderr on the sysop's terminal and make no
// such file.
std::string Visit::errorOutput() const {
  std::ifstream in(root_ / "stderr", std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Collected anew for each pump, since a visit may have either terminal, both or none, and a start
// can add one.
std::vector<Terminal*> Visit::terminals() {
  std::vector<Terminal*> all;
  if (sysop_) all.push_back(&*sysop_);
  if (caller_) all.push_back(&*caller_);
  return all;
}

bool Visit::waitFor(const std::string& what, const std::function<bool()>& ready,
                    std::chrono::seconds deadline) {
  return waitUntil(what, ready, deadline, /*endIsFailure=*/true);
}

bool Visit::waitForOrEnd(const std::string& what, const std::function<bool()>& ready,
                         std::chrono::seconds deadline) {
  return waitUntil(what, ready, deadline, /*endIsFailure=*/false);
}

// Each round pumps first and then asks `ready`, so output that has arrived counts even when the
// door has ended or the deadline has just passed. Only then come the door's end and the clock.
bool Visit::waitUntil(const std::string& what, const std::function<bool()>& ready,
                      std::chrono::seconds deadline, bool endIsFailure) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    Terminal::PumpAll(terminals(), 0ms);
    if (ready()) return true;
    if (process_ && !process_->running()) {
      if (!endIsFailure) {
        // `ready` is not asked again after this last pump: true may mean only that the door ended,
        // so callers have to look at the screen or at running() themselves.
        Terminal::PumpAll(terminals(), 0ms);
        return true;
      }
      // A telnet client between the door and the caller's terminal still
      // relays what the door wrote, and ends on its own after the close:
      // until it has, the door's end decides nothing.
      if (client_ && client_->running() && Clock::now() < end) {
        Terminal::PumpAll(terminals(), 20ms);
        continue;
      }
      // What it wrote before it ended is all in by now.
      Terminal::PumpAll(terminals(), 0ms);
      if (ready()) return true;
      ADD_FAILURE() << "the door ended (status " << process_->status().value_or(-1)
                    << ") before: " << what << "\n"
                    << dump();
      return false;
    }
    if (Clock::now() >= end) {
      ADD_FAILURE() << "no " << what << " after " << deadline.count() << " s\n" << dump();
      // A door that hangs is stopped after the dump, so that later steps of the test do not wait
      // for it again.
      kill();
      return false;
    }
    Terminal::PumpAll(terminals(), 20ms);
  }
}

bool Visit::waitForPrompt(Terminal& screen, int r, int col, std::string_view text) {
  // Bytes are counted as columns, which holds for ASCII alone. "What's your age? " has 17
  // characters, so from column 31 it leaves the cursor at 48; the space at its end has to be part
  // of `text`.
  const int after = col + static_cast<int>(text.size());
  return waitFor("\"" + std::string(text) + "\" at row " + std::to_string(r) + ", column " +
                     std::to_string(col),
                 [&] {
                   return screen.textAt(r, col, static_cast<int>(text.size())) == text &&
                          screen.cursorRow() == r && screen.cursorCol() == after;
                 });
}

// Needs a door that was started. The terminals are pumped while waiting because a door blocked on
// a full terminal buffer could never exit. The exit status is not judged here: true says only that
// the door is gone.
bool Visit::waitForExit(std::chrono::seconds deadline) {
  const auto end = Clock::now() + deadline;
  while (process_->running()) {
    if (Clock::now() >= end) {
      ADD_FAILURE() << "the door still runs after " << deadline.count() << " s\n" << dump();
      kill();
      return false;
    }
    Terminal::PumpAll(terminals(), 10ms);
  }
  Terminal::PumpAll(terminals(), 0ms);
  return true;
}

void Visit::kill() {
  // There is no process before the first start, and the destructor calls this for every visit. The
  // telnet client is not stopped here.
  if (process_) process_->kill();
}

std::string Visit::dump() const {
  std::string out;
  for (const auto* t : {&sysop_, &caller_}) {
    if (!*t) continue;
    out += (*t)->dump();
    const std::string& raw = (*t)->raw();
    // At most the last 400 bytes: of 1000 received, those from offset 600 on. The cut may fall
    // inside an escape sequence, whose rest then shows as plain text.
    out += "last bytes received: " + Visible(raw.substr(raw.size() > 400 ? raw.size() - 400 : 0)) +
           "\n";
  }
  std::ifstream err(root_ / "stderr");
  std::ostringstream text;
  text << err.rdbuf();
  if (!text.str().empty()) out += "door's stderr:\n" + text.str();
  return out;
}

// ---- The game's common steps ----------------------------------------------

bool Enrol(Visit& visit, Terminal& keys, Terminal& screen) {
  // Begins at the greeting, so the instructions question must be answered before the call. Keys
  // and screen are separate so that one terminal can type while the other is watched.
  if (!visit.waitFor("the new player's greeting", [&] {
        return screen.trimmedRow(9) ==
               "        You are a new player.  Please answer the following questions.";
      }))
    return false;
  // The questions of length 1 and 2 end on their last character: they need
  // no Enter.
  if (!visit.waitForPrompt(screen, 12, 21, "What's your height (Example 5'11'')? ")) return false;
  keys.send("5'11''\r");
  if (!visit.waitForPrompt(screen, 13, 31, "What's your age? ")) return false;
  keys.send("30");
  if (!visit.waitForPrompt(screen, 14, 28, "What's your sex? (M/F) ")) return false;
  keys.send("M");
  if (!visit.waitForPrompt(screen, 15, 21, "What do you call yourself, Tough Guy? ")) return false;
  keys.send("The Crusher\r");
  return true;
}

bool AtHoldPrompt(const Terminal& screen) {
  // The nine cells from column 25 are "Hold:" and blanks, and the cursor stands at 25 + 6 = 31. A
  // digit echoed at 31 breaks the match, so this holds for a fresh prompt and not for one already
  // being answered.
  return screen.textAt(17, 25, 9) == "Hold:    " && screen.cursorRow() == 17 &&
         screen.cursorCol() == 31;
}

// The prompt must be out before the call. Enter goes only after the digits have been echoed. True
// means that the turn was taken, whether a fresh prompt came or the prompt vanished with the
// match's end; callers tell the two apart with AtHoldPrompt.
bool NameHold(Visit& visit, Terminal& keys, Terminal& screen, int hold) {
  const std::string digits = std::to_string(hold);
  keys.send(digits);
  if (!visit.waitFor("the echo of hold " + digits, [&] {
        return screen.textAt(17, 31, static_cast<int>(digits.size())) == digits;
      }))
    return false;
  keys.send("\r");
  return visit.waitFor("the turn of hold " + digits,
                       [&] { return AtHoldPrompt(screen) || !screen.rowContains(17, "Hold:"); });
}

namespace {

// The holds menu as shown: "<n> name" pieces on rows 7..13.
std::vector<std::pair<int, std::string>> HoldsOnMenu(const Terminal& screen) {
  std::vector<std::pair<int, std::string>> holds;
  for (int r = 7; r <= 13; ++r) {
    const std::string text = screen.row(r);
    for (std::size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
      const std::size_t close = text.find('>', at);
      if (close == std::string::npos) break;
      const int number = std::atoi(text.substr(at + 1, close - at - 1).c_str());
      std::size_t end = text.find("  ", close + 2);
      // A name ends at two spaces or at the box's line, whichever comes first; with neither, both
      // searches give npos and the rest of the row is taken. In "<5> Pile Driver  " the '>' is at
      // 2 and the two spaces at 15, so 12 bytes from 3 on are cut out and trimmed to "Pile
      // Driver".
      end = std::min(end, text.find("│", close + 2));
      holds.emplace_back(number, Trim(text.substr(close + 1, end - close - 1)));
    }
  }
  return holds;
}

// A strength named on the card as a hold of the menu: the same name, or
// else the same first word.
std::optional<int> HoldNamed(const std::vector<std::pair<int, std::string>>& menu,
                             const std::string& strength) {
  // The whole menu is searched for the exact name first, so that a similar name higher up cannot
  // win over it. The second pass compares just the first five characters, so "Pile Driver" would
  // also match another name starting "Pile ", the first in menu order.
  for (const auto& [number, name] : menu)
    if (name == strength) return number;
  for (const auto& [number, name] : menu)
    if (name.substr(0, 5) == strength.substr(0, 5)) return number;
  return std::nullopt;
}

}  // namespace

void AnswerEnrolmentEchoingOnce(Visit& visit, Terminal& caller) {
  struct Step {
    std::string keys, printed;
    int row, col;
    std::string next;
  };
  // Each `printed` starts with the answer as echoed, so a second echo would show up as "NN"
  // instead of "N". The Enter after the height is missing from it because PrintedText drops
  // control codes.
  const std::vector<Step> steps = {
      {"N",
       "NYou are a new player.  Please answer the following questions."
       "What's your height (Example 5'11'')? ",
       12, 21, "What's your height (Example 5'11'')? "},
      {"5'11''\r", "5'11''What's your age? ", 13, 31, "What's your age? "},
      {"30", "30What's your sex? (M/F) ", 14, 28, "What's your sex? (M/F) "},
      {"M", "MWhat do you call yourself, Tough Guy? ", 15, 21,
       "What do you call yourself, Tough Guy? "},
  };
  for (const Step& step : steps) {
    // Measured before the keys go out, so that the echo falls within the part compared.
    const std::size_t before = caller.raw().size();
    caller.send(step.keys);
    // A failed ASSERT returns from this function only; the test goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(visit.waitForPrompt(caller, step.row, step.col, step.next));
    EXPECT_EQ(PrintedText(caller.raw().substr(before)), step.printed)
        << "after typing \"" << step.keys << "\"";
  }
}

std::optional<std::vector<int>> OpenComputerMatch(Visit& visit, Terminal& keys, Terminal& screen) {
  // The third strength, on row 17, must be there as well as the footer, so that the card is not
  // read half drawn.
  if (!visit.waitFor("the match card", [&] {
        return screen.textAt(5, 35, 3) == "vs." &&
               screen.rowContains(23, "Press <ENTER> to Continue") &&
               !Trim(screen.textAt(17, 50, 30)).empty();
      }))
    return std::nullopt;
  std::vector<std::string> strengths;
  // Read before Enter, which replaces the card with the holds menu.
  for (int r = 15; r <= 17; ++r) strengths.push_back(Trim(screen.textAt(r, 50, 30)));
  keys.send("\r");
  // "<22> Quit" stands on row 14, just below the rows HoldsOnMenu reads, and is therefore not
  // among the 21 holds expected.
  if (!visit.waitFor("the Hold prompt under the holds menu",
                     [&] { return AtHoldPrompt(screen) && screen.rowContains(14, "<22> Quit"); }))
    return std::nullopt;

  // His favourites are worth 150 and win the match in about 25 turns; the
  // Pile Driver (100) and the rest follow in case they do not.
  const auto menu = HoldsOnMenu(screen);
  // An EXPECT records the failure and goes on: even with no favourite found, the list below still
  // gives holds to play.
  EXPECT_EQ(menu.size(), 21u) << visit.dump();
  std::vector<int> order;
  for (const auto& s : strengths)
    if (auto hold = HoldNamed(menu, s)) order.push_back(*hold);
  EXPECT_EQ(order.size(), 3u) << "favourites not found on the menu: " << strengths[0] << ", "
                              << strengths[1] << ", " << strengths[2];
  // Holds already listed are skipped, since naming one in two places would go past the uses that
  // work. Three favourites outside this list make 13 holds, or 13 * 14 = 182 turns at most.
  for (int hold : {11, 2, 3, 5, 7, 8, 12, 13, 17, 21})
    if (std::find(order.begin(), order.end(), hold) == order.end()) order.push_back(hold);
  return order;
}

bool AtWinScreen(const Terminal& screen) {
  // The top row of the banner is enough: it differs from the lose banner's from the first bar on,
  // so neither text is found in the other.
  return screen.rowContains(2, "╓───────╖  ╥       ╥   ╥        ╥");
}

bool AtLoseScreen(const Terminal& screen) {
  return screen.rowContains(2, "╓──────╖  ╥      ╥    ╥        ╓──────╖");
}

std::optional<MatchPlayed> PlayToWin(Visit& visit, Terminal& keys, Terminal& screen) {
  MatchPlayed played;
  const auto order = OpenComputerMatch(visit, keys, screen);
  if (!order) return std::nullopt;
  for (int hold : *order) {
    for (int use = 0; use < kUsesThatWork; ++use) {
      if (!NameHold(visit, keys, screen, hold)) return std::nullopt;
      ++played.turns;
      // Without a fresh prompt the match is over, and only a win is accepted: after a lost match
      // this wait runs into its deadline and fails the test. The turn that ended the match is
      // already counted.
      if (!AtHoldPrompt(screen)) {
        if (!visit.waitFor("the win screen", [&] { return AtWinScreen(screen); }))
          return std::nullopt;
        return played;
      }
    }
  }
  ADD_FAILURE() << "no win after " << played.turns << " turns\n" << visit.dump();
  return std::nullopt;
}

bool PlayUntilTheTrap(Visit& visit, Terminal& keys, Terminal& screen) {
  const auto order = OpenComputerMatch(visit, keys, screen);
  if (!order) return false;
  // waitForOrEnd also returns true for a door that has ended, so this is asked after the waits
  // before more keys are sent.
  const auto trapped = [&] {
    return screen.textAt(8, 15, 6) == "ERROR!" || !visit.process().running();
  };
  for (int hold : *order) {
    for (int use = 0; use < kUsesThatWork; ++use) {
      if (!visit.waitForOrEnd("the Hold prompt", [&] { return AtHoldPrompt(screen) || trapped(); }))
        return false;
      if (trapped()) return true;
      // As NameHold, the door's end allowed at each step.
      const std::string digits = std::to_string(hold);
      keys.send(digits);
      if (!visit.waitForOrEnd("the echo of hold " + digits, [&] {
            return screen.textAt(17, 31, static_cast<int>(digits.size())) == digits;
          }))
        return false;
      if (trapped()) return true;
      keys.send("\r");
      // The Hold prompt gone ends this wait whatever replaced it; the wait at the top of the next
      // round then finds out whether the trap or another prompt came.
      if (!visit.waitForOrEnd("the turn of hold " + digits, [&] {
            return AtHoldPrompt(screen) || !screen.rowContains(17, "Hold:");
          }))
        return false;
    }
  }
  ADD_FAILURE() << "the door still runs after every hold\n" << visit.dump();
  return false;
}

void ExpectGoodbye(const Terminal& screen, int r) {
  EXPECT_EQ(screen.textAt(r, 27, 29), "Thank you for using Ringmarch") << screen.dump();
  EXPECT_EQ(screen.colours(r, 27).fg, 14);
  // "Thank you for using " is 20 characters long, so column 27 + 20 = 47 is the first letter of
  // the title. Below, "Please wait while " takes 18, and 19 + 18 = 37 is where the BBS's name
  // starts. One cell stands for the colour of each part.
  EXPECT_EQ(screen.colours(r, 47).fg, 12);
  EXPECT_EQ(screen.textAt(r + 2, 19, 44), "Please wait while Ringside Test BBS reloads.")
      << screen.dump();
  EXPECT_EQ(screen.colours(r + 2, 19).fg, 11);
  EXPECT_EQ(screen.colours(r + 2, 37).fg, 13);
}

std::string PlayerRecordBytes(const std::string& name, const std::string& height,
                              const std::string& age, const std::string& alias, int weight,
                              int score) {
  // 25 + 10 + 2 + 25 + 2 + 2 = 66 bytes with no separators: the alias starts at offset 37, the
  // weight at 62 and the score at 64.
  return Padded(name, 25) + Padded(height, 10) + Padded(age, 2) + Padded(alias, 25) +
         Int16Bytes(weight) + Int16Bytes(score);
}

std::string TitleRecordBytes(const std::string& name, int championFlag,
                             const std::string& comment) {
  // 25 + 2 + 65 = 92 bytes, the flag at offset 25 and the comment at 27.
  return Padded(name, 25) + Int16Bytes(championFlag) + Padded(comment, 65);
}

std::string PrintedText(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      // Steps over ESC and '[', then on to the final byte between 0x40 and 0x7e, which the outer
      // loop's ++i passes: "\e[1;33mHi" leaves "Hi". A sequence cut off at the end of the bytes
      // swallows what remains.
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e)) ++i;
    } else if (c == 0x1b) {
      // Any other escape loses just the one byte after it.
      ++i;
    } else if (c >= 0x20 && c != 0x7f) {
      // Line breaks are dropped like other controls, so texts from different rows run together;
      // bytes from 0x80 up are kept.
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::vector<std::string> CrLfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    // "a\r\n" gives one line and no empty one after it, since `at` then equals the size. After a
    // last line without CR LF it lies 2 past the end, which ends the loop too. A lone LF stays
    // inside its line.
    at = end + 2;
  }
  return lines;
}

std::string TodayMmDdYyyy() {
  return LocalTimeText("%m-%d-%Y");
}
