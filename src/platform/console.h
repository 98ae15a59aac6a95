// The sysop's terminal: draws a Screen on it and decodes its keys into PC
// key codes. NullConsole stands for "no terminal" (or --no-console): nothing
// is drawn and no key arrives.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/keys.h"
#include "platform/screen.h"

namespace ringmarch {

class Console {
 public:
  virtual ~Console() = default;
  // Brings the terminal up to date with the screen (only what changed) and
  // rings the bells the screen has collected.
  virtual void draw(Screen& screen) = 0;
  // The descriptor whose input means keys, or -1.
  virtual int pollFd() const = 0;
  // Takes the next decoded key, if any; never blocks. `now` is monotonic
  // seconds: a lone ESC becomes a key once it has waited a short while.
  virtual std::optional<Key> readKey(double now) = 0;
  // When a half-read key sequence must be settled, so a waiter can wake then.
  virtual std::optional<double> keyDeadline() const = 0;
  // Hands the terminal back for a shell, and takes it again (full redraw).
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // The sysop's terminal for a shell to run on, suspended or not; -1 when
  // there is none (no terminal, or it has gone away).
  virtual int terminalFd() const = 0;
};

class NullConsole final : public Console {
 public:
  void draw(Screen& screen) override { screen.takeBells(); }
  int pollFd() const override { return -1; }
  std::optional<Key> readKey(double) override { return std::nullopt; }
  std::optional<double> keyDeadline() const override { return std::nullopt; }
  void suspend() override {}
  void resume() override {}
  int terminalFd() const override { return -1; }
};

// The real console on a terminal through ncursesw. `ttyPath` empty means the
// process's own terminal (stdin/stdout, when both are terminals); with
// --stdio it is /dev/tty. Returns nullptr when there is no terminal. A TERM
// that is unset or names no description able to place the cursor falls back
// to the ANSI terminal description, with one line on stderr saying so. Keys
// are read raw from the tty and decoded by KeyDecoder. The terminal is given
// back by the destructor.
std::unique_ptr<Console> OpenTerminalConsole(const std::string& ttyPath);

// Gives the terminal of an open console back as it was found (modes, cursor,
// main screen) from a fatal path: safe in a signal handler and more than
// once; nothing happens when no console holds the terminal.
void RestoreTerminalNow();

// What each row, from the top, of a sysop's terminal of `terminalRows` rows
// shows: a row of the Screen, or a row of its status digest. A terminal of
// 25 rows or more shows the Screen's 25 rows. A shorter one shows a window
// on the caller's rows 1..23 (all of them on 24 rows; on fewer, from row 1
// while the cursor's row is in sight, else the rows up to the cursor's) and
// below it the status digest, `digestRows` rows of it (0: the Screen has
// none now, and its row 24 stands in).
struct ShownRow {
  int screenRow = 0;  // 1..25, or 0
  int digestRow = 0;  // 1..2, or 0
  bool operator==(const ShownRow&) const = default;
};
std::vector<ShownRow> RowsShown(int terminalRows, int digestRows, int cursorRow);

// The size taken for a terminal that tells none (TIOCGWINSZ gives 0x0, as a
// BBS's snoop pty does) and has no LINES or COLUMNS in the environment: 80
// columns, and 25 rows when its description has 25 lines or more, else 24
// (`describedLines` as terminfo gives it: negative when absent).
struct TerminalSize {
  int rows = 0, cols = 0;
  bool operator==(const TerminalSize&) const = default;
};
TerminalSize SizeOfUnsizedTerminal(int describedLines);

// How a cell's colours are asked of curses, a pure function of the
// terminal's palette. PC colours 0..7 are the curses colours in another
// order; 8..15 are curses 8..15 on 16-colour terminals, else the dim colour
// in bold. Pair 0 is grey on black, the most common cell.
enum class Palette { Mono, Eight, Sixteen };
Palette ChoosePalette(bool hasColours, int colours, int colourPairs);
struct CellLook {
  int pair = 0;
  bool bold = false;
  bool blink = false;
  bool reverse = false;  // a background on a terminal without colours
  bool operator==(const CellLook&) const = default;
};
CellLook LookOf(const Cell& cell, Palette palette);
// The pairs LookOf hands out: how many, and each one's curses colours.
int PairCount(Palette palette);
struct PairColours {
  int fg, bg;
};
PairColours ColoursOfPair(int pair);

}  // namespace ringmarch
