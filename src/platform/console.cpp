#include "platform/console.h"
// Before term.h, whose macros (lines, columns ...) break C++ declarations.
#include "platform/failure.h"
#include "platform/files.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1  // the wide-character (cchar_t) functions
#endif
#include <curses.h>
#include <term.h>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

namespace ringmarch {

// ---- Colours -------------------------------------------------------------

namespace {

// PC palette order (black, blue, green, cyan, red, magenta, brown, grey) to
// curses/ANSI order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kPcToCurses[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// A pair for each curses foreground and background; the foreground's low
// bits are flipped so that white on black is pair 0.
int PairOf(int fg, int bg) {
  return (fg ^ 7) * 8 + bg;
}

}  // namespace

Palette ChoosePalette(bool hasColours, int colours, int colourPairs) {
  if (!hasColours || colours < 8 || colourPairs < 64) return Palette::Mono;
  if (colours >= 16 && colourPairs >= 128) return Palette::Sixteen;
  return Palette::Eight;
}

CellLook LookOf(const Cell& cell, Palette palette) {
  const int fg = cell.fg & 15;
  const int bg = cell.bg & 7;
  CellLook look;
  look.blink = cell.blink;
  switch (palette) {
    case Palette::Mono:
      look.bold = fg >= 8;
      look.reverse = bg != 0;
      break;
    case Palette::Eight:
      look.pair = PairOf(kPcToCurses[fg & 7], kPcToCurses[bg]);
      look.bold = fg >= 8;
      break;
    case Palette::Sixteen:
      look.pair = PairOf((fg & 8) | kPcToCurses[fg & 7], kPcToCurses[bg]);
      break;
  }
  return look;
}

int PairCount(Palette palette) {
  switch (palette) {
    case Palette::Mono:
      return 1;
    case Palette::Eight:
      return 64;
    case Palette::Sixteen:
      return 128;
  }
  return 1;
}

PairColours ColoursOfPair(int pair) {
  return {(pair / 8) ^ 7, pair % 8};
}

// ---- What goes where on the sysop's terminal ----------------------------

std::vector<ShownRow> RowsShown(int terminalRows, int digestRows, int cursorRow) {
  constexpr int kCallerRows = Screen::Rows - 2;
  std::vector<ShownRow> shown;
  if (terminalRows >= Screen::Rows) {
    for (int r = 1; r <= Screen::Rows; ++r) shown.push_back({r, 0});
    return shown;
  }
  if (terminalRows < 1) return shown;
  const int status = std::min(digestRows == 0 ? 1 : digestRows, terminalRows);
  const int window = std::min(terminalRows - status, kCallerRows);
  const int cursor = std::clamp(cursorRow, 1, kCallerRows);
  const int top = window == 0 ? 1 : std::max(1, cursor - window + 1);
  for (int r = top; r < top + window; ++r) shown.push_back({r, 0});
  if (digestRows == 0)
    shown.push_back({Screen::Rows - 1, 0});
  else
    for (int d = 1; d <= status; ++d) shown.push_back({0, d});
  return shown;
}

TerminalSize SizeOfUnsizedTerminal(int describedLines) {
  return {describedLines >= Screen::Rows ? Screen::Rows : Screen::Rows - 1, Screen::Cols};
}

// ---- Giving the terminal back on a fatal path ----------------------------

namespace {

// What RestoreTerminalNow needs, prepared while the console opens so that
// the restore itself only calls write() and tcsetattr().
struct FatalRestore {
  std::atomic<bool> armed{false};
  int fd = -1;
  termios saved{};
  char exitSequence[256] = {};
  std::size_t exitLength = 0;
};
FatalRestore gFatal;

// A terminfo string without its "$<5>" delays, appended to the exit sequence.
void AppendCapability(const char* name) {
  const char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<const char*>(-1)) return;
  for (const char* p = cap; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        p = end;
        continue;
      }
    }
    if (gFatal.exitLength + 1 < sizeof gFatal.exitSequence)
      gFatal.exitSequence[gFatal.exitLength++] = *p;
  }
}

}  // namespace

void RestoreTerminalNow() {
  if (!gFatal.armed.exchange(false)) return;
  if (gFatal.exitLength > 0) {
    ssize_t r = write(gFatal.fd, gFatal.exitSequence, gFatal.exitLength);
    (void)r;
  }
  tcsetattr(gFatal.fd, TCSANOW, &gFatal.saved);
}

// ---- The console -----------------------------------------------------------

namespace {

// ncursesw needs a UTF-8 character type to draw the glyphs. Only LC_CTYPE is
// changed: LC_NUMERIC must stay "C" or numbers written to files would take
// the sysop's decimal comma.
void UseUtf8Characters() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "en_US.UTF-8");
}

// The sysop terminal's two streams. Those opened on a tty of our own are
// closed with them; stdin and stdout never are.
struct TerminalStreams {
  FILE* in = nullptr;
  FILE* out = nullptr;
  bool owned = false;

  TerminalStreams() = default;
  TerminalStreams(TerminalStreams&& other) noexcept
      : in(other.in), out(other.out), owned(std::exchange(other.owned, false)) {}
  TerminalStreams& operator=(TerminalStreams&&) = delete;
  ~TerminalStreams() {
    if (!owned) return;
    if (in) std::fclose(in);
    if (out) std::fclose(out);
  }
};

class TerminalConsole final : public Console {
 public:
  TerminalConsole(SCREEN* term, TerminalStreams streams, const termios& saved)
      : term_(term), streams_(std::move(streams)), fd_(fileno(streams_.in)), saved_(saved) {
    for (int b = 0; b < 256; ++b) {
      auto w = static_cast<wchar_t>(Cp437ToUnicode(static_cast<std::uint8_t>(b)));
      glyphs_[b] = wcwidth(w) == 1 ? w : L'?';  // a glyph must fill one column
    }
    if (has_colors()) start_color();  // which sets COLORS and COLOR_PAIRS
    palette_ = ChoosePalette(has_colors(), COLORS, COLOR_PAIRS);
    if (palette_ != Palette::Mono) {
      assume_default_colors(COLOR_WHITE, COLOR_BLACK);  // pair 0
      for (int p = 1; p < PairCount(palette_); ++p) {
        PairColours c = ColoursOfPair(p);
        init_pair(static_cast<short>(p), static_cast<short>(c.fg), static_cast<short>(c.bg));
      }
    }
  }

  ~TerminalConsole() override {
    set_term(term_);
    gFatal.armed = false;
    if (!suspended_) endwin();
    tcsetattr(fd_, TCSANOW, &saved_);
    delscreen(term_);
  }

  void draw(Screen& screen) override {
    const int bells = screen.takeBells();
    if (suspended_) return;  // the sysop's shell has the terminal
    set_term(term_);
    followTerminalSize();
    if (full_ || screen.version() != drawnVersion_ || LINES != drawnLines_ || COLS != drawnCols_) {
      paint(screen);
    }
    for (int i = 0; i < bells; ++i) beep();
  }

  int pollFd() const override { return hungUp_ || suspended_ ? -1 : fd_; }
  int terminalFd() const override { return hungUp_ ? -1 : fd_; }

  std::optional<Key> readKey(double now) override {
    if (!hungUp_ && !suspended_) readAvailable(now);
    return decoder_.next(now);
  }

  std::optional<double> keyDeadline() const override { return decoder_.deadline(); }

  void suspend() override {
    if (suspended_) return;
    set_term(term_);
    gFatal.armed = false;
    endwin();
    tcsetattr(fd_, TCSANOW, &saved_);
    suspended_ = true;
  }

  void resume() override {
    if (!suspended_) return;
    set_term(term_);
    suspended_ = false;
    reset_prog_mode();
    clearok(curscr, TRUE);
    refresh();
    full_ = true;
    cursorShown_ = -1;
    gFatal.armed = true;
  }

 private:
  // A window resized since the last look: curses is told, and the next draw
  // repaints everything.
  void followTerminalSize() {
    winsize ws{};
    if (ioctl(fd_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
        (ws.ws_row != LINES || ws.ws_col != COLS)) {
      resizeterm(ws.ws_row, ws.ws_col);
    }
  }

  // Each terminal row is compared with what was drawn there last, whichever
  // row of the Screen or of its status digest that was.
  void paint(Screen& screen) {
    const bool full = full_ || LINES != drawnLines_ || COLS != drawnCols_;
    if (full) {
      werase(stdscr);
      clearok(stdscr, TRUE);
    }
    const std::span<const Screen::StatusRow> digest = screen.statusDigest();
    const std::vector<ShownRow> rows =
        RowsShown(LINES, static_cast<int>(digest.size()), screen.row());
    const int cols = std::min(Screen::Cols, COLS);
    int cursorRow = 0;  // the terminal row showing the cursor's, or 0
    for (int t = 1; t <= static_cast<int>(rows.size()); ++t) {
      const ShownRow& from = rows[t - 1];
      if (from.screenRow == screen.row()) cursorRow = t;
      for (int c = 1; c <= cols; ++c) {
        const Cell& cell =
            from.digestRow > 0 ? digest[from.digestRow - 1][c - 1] : screen.cell(from.screenRow, c);
        Cell& drawn = drawn_[(t - 1) * Screen::Cols + (c - 1)];
        if (!full && drawn == cell) continue;
        drawCell(t, c, cell);
        drawn = cell;
      }
    }
    const bool cursorOnScreen = cursorRow > 0 && screen.col() <= COLS;
    const int shown = screen.cursorVisible() && cursorOnScreen ? 1 : 0;
    if (shown != cursorShown_) {
      curs_set(shown);
      cursorShown_ = shown;
    }
    if (cursorOnScreen) move(cursorRow - 1, screen.col() - 1);
    drawnVersion_ = screen.version();
    drawnLines_ = LINES;  // taken before refresh: a resize it finds brings a full repaint
    drawnCols_ = COLS;
    full_ = false;
    refresh();
  }

  void drawCell(int row, int col, const Cell& cell) {
    const CellLook look = LookOf(cell, palette_);
    attr_t attrs = A_NORMAL;
    if (look.bold) attrs |= A_BOLD;
    if (look.blink) attrs |= A_BLINK;
    if (look.reverse) attrs |= A_REVERSE;
    const wchar_t text[2] = {glyphs_[cell.ch], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, static_cast<short>(look.pair), nullptr);
    mvadd_wch(row - 1, col - 1, &cc);  // ERR in the bottom-right cell, drawn anyway
  }

  void readAvailable(double now) {
    unsigned char buf[256];
    for (int rounds = 0; rounds < 64; ++rounds) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) return;
      if ((p.revents & (POLLERR | POLLNVAL)) != 0 ||
          ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0)) {
        hungUp_ = true;
        return;
      }
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        hungUp_ = true;  // the terminal went away: stop watching it
        return;
      }
      if (n < 0) return;
      for (ssize_t i = 0; i < n; ++i) decoder_.feed(buf[i], now);
    }
  }

  SCREEN* term_;
  TerminalStreams streams_;  // closed after the curses screen is gone
  int fd_;
  termios saved_;
  Palette palette_ = Palette::Mono;
  std::array<wchar_t, 256> glyphs_{};
  KeyDecoder decoder_;

  bool suspended_ = false;
  bool hungUp_ = false;
  bool full_ = true;  // the next draw repaints every cell
  std::uint64_t drawnVersion_ = 0;
  int drawnLines_ = 0, drawnCols_ = 0;
  int cursorShown_ = -1;
  std::array<Cell, Screen::Rows * Screen::Cols> drawn_{};
};

// Terminal types curses knows but that cannot place the cursor are no use.
bool CanAddressCursor() {
  const char* cup = tigetstr("cup");
  return cup != nullptr && cup != reinterpret_cast<const char*>(-1);
}

// The description used when TERM gives none that works (unset under a
// service manager, "dumb" in an editor's shell, a type this system has no
// entry for): every terminal a sysop watches a door on understands the ANSI
// cursor, colour and erase sequences. The entry comes with ncurses-base,
// which every Debian system has. Keys do not depend on it: they are decoded
// from the bytes the terminal sends.
constexpr const char* kFallbackType = "ansi";

// Whether curses has a description of `type` that can place the cursor.
// Asked of the terminfo layer alone: a newterm that fails keeps memory of
// its own, and one that works would have to be taken down again.
bool Describes(const char* type, int fd) {
  int status = 0;
  if (setupterm(type, fd, &status) != OK) return false;
  const bool usable = CanAddressCursor();
  del_curterm(cur_term);
  return usable;
}

// Curses on the terminal as `type`, which Describes has vouched for.
SCREEN* OpenCurses(const char* type, FILE* in, FILE* out) {
  // curses would put its own handlers on these; the door decides what an
  // interrupt or a termination means.
  struct sigaction oldInt, oldTerm;
  sigaction(SIGINT, nullptr, &oldInt);
  sigaction(SIGTERM, nullptr, &oldTerm);
  SCREEN* term = newterm(type, out, in);
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  if (term != nullptr) set_term(term);
  return term;
}

// A positive number in the environment variable `name`, or 0.
int EnvironmentSize(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return 0;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  return *end == '\0' && n > 0 && n < 10000 ? static_cast<int>(n) : 0;
}

// A terminal that tells no size gets one the console can rely on, instead
// of whatever its description or curses's fallback says. LINES and COLUMNS
// in the environment, which curses has taken already, are the sysop's own
// word and stay.
void SizeUnsizedTerminal(int fd) {
  winsize ws{};
  const bool told = ioctl(fd, TIOCGWINSZ, &ws) == 0;
  const bool rowsKnown = (told && ws.ws_row > 0) || EnvironmentSize("LINES") > 0;
  const bool colsKnown = (told && ws.ws_col > 0) || EnvironmentSize("COLUMNS") > 0;
  if (rowsKnown && colsKnown) return;
  const TerminalSize size = SizeOfUnsizedTerminal(tigetnum("lines"));
  const int rows = rowsKnown ? LINES : size.rows;
  const int cols = colsKnown ? COLS : size.cols;
  if (rows != LINES || cols != COLS) resizeterm(rows, cols);
}

// The one line that tells the sysop why the console looks plainer than his
// terminal could; TERM is shown with its unprintable bytes as "?".
void TellFallback(const char* type) {
  std::string line;
  if (type == nullptr || *type == '\0') {
    line += "TERM is not set";
  } else {
    std::string shown(type);
    for (char& c : shown)
      if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    line += "TERM \"" + shown + "\" is unknown here or cannot place the cursor";
  }
  line += "; the console uses the ANSI terminal description";
  TellSysop(line);
}

}  // namespace

std::unique_ptr<Console> OpenTerminalConsole(const std::string& ttyPath) {
  TerminalStreams streams;
  if (ttyPath.empty()) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return nullptr;
    streams.in = stdin;
    streams.out = stdout;
  } else {
    FileDescriptor fd(open(ttyPath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!fd) return nullptr;
    FileDescriptor fd2(isatty(fd.get()) ? fcntl(fd.get(), F_DUPFD_CLOEXEC, 0) : -1);
    if (!fd2) return nullptr;
    // Each stream owns its descriptor once it is made.
    streams.owned = true;
    if ((streams.in = fdopen(fd.get(), "r"))) fd.release();
    if ((streams.out = fdopen(fd2.get(), "w"))) fd2.release();
    if (streams.in == nullptr || streams.out == nullptr) return nullptr;
  }
  FILE* const in = streams.in;
  FILE* const out = streams.out;

  termios saved{};
  if (tcgetattr(fileno(in), &saved) != 0) return nullptr;
  const char* type = std::getenv("TERM");

  UseUtf8Characters();
  const char* chosen = type;
  if (type == nullptr || *type == '\0' || !Describes(type, fileno(out))) {
    TellFallback(type);  // before curses takes the terminal's line ends
    chosen = kFallbackType;
    if (!Describes(chosen, fileno(out))) return nullptr;
  }
  SCREEN* term = OpenCurses(chosen, in, out);
  if (term == nullptr) return nullptr;
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);  // keys are read raw and decoded by KeyDecoder
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  SizeUnsizedTerminal(fileno(out));

  gFatal.fd = fileno(out);
  gFatal.saved = saved;
  gFatal.exitLength = 0;
  AppendCapability("sgr0");
  AppendCapability("cnorm");
  AppendCapability("rmcup");
  auto console = std::make_unique<TerminalConsole>(term, std::move(streams), saved);
  gFatal.armed = true;
  return console;
}

}  // namespace ringmarch
