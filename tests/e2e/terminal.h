// A terminal at the far end of the door's connections, for end-to-end tests:
// a pseudo-terminal pair (or one end of a socket pair) read into an 80x25
// (or shorter) libvterm emulator, whose own answers (the cursor report to
// the ANSI probe) go back to the door, with the screen readable as text and
// colours.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

class Terminal {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  // What the door's side of the connection carries.
  enum class Flavour {
    Sysop,   // the sysop's terminal: UTF-8 from ncurses
    Caller,  // the caller's line: code page 437 bytes
    Utf8,    // a caller's terminal that speaks UTF-8
  };

  // A pseudo-terminal pair, 80 columns and `rows` rows; the slave stays open
  // (as a BBS holds the port) until hangUp(). Without `reportsSize` the pty
  // tells its size as 0x0, as many a BBS's snoop pty does, while the
  // emulator behind it still has `rows` rows.
  static Terminal Pty(Flavour flavour, int rows = Rows, bool reportsSize = true);
  // One end of a socket pair; `doorEnd` gets the other end, which the caller
  // of this function hands to the door and then closes.
  static Terminal Socket(int& doorEnd);
  // A connected socket the terminal takes over (and closes at the end).
  static Terminal OverSocket(int fd);

  Terminal(Terminal&& other) noexcept;
  Terminal& operator=(Terminal&&) = delete;
  Terminal(const Terminal&) = delete;
  ~Terminal();

  // The slave's path (/dev/pts/N) and descriptor; empty and -1 for a socket.
  const std::string& slavePath() const { return slavePath_; }
  int slaveFd() const { return slave_; }
  // The descriptor the emulator reads, or -1 once the connection is gone.
  int fd() const { return fd_; }
  bool closed() const { return fd_ < 0; }

  // Reads whatever is waiting (without blocking), feeds the emulator and
  // sends its answers back. Returns whether anything arrived.
  bool pump();
  // Waits up to `timeout` for any of `terminals` to have something, then
  // pumps them all.
  static void PumpAll(const std::vector<Terminal*>& terminals, std::chrono::milliseconds timeout);

  // Keys from this end: bytes as typed (Enter is "\r").
  void send(std::string_view bytes);
  // Off: the emulator's own answers (the cursor report) are dropped, as
  // from a terminal too slow for the door to wait for; the test then sends
  // them itself, when it likes. On by default.
  void setAnswering(bool on) { answering_ = on; }
  // Hangs up: the master (or the socket) is closed.
  void hangUp();

  // Row r (1..25, or fewer on a shorter terminal) as 80 cells of UTF-8 text; textAt cuts `length`
  // cells from column `col` (1..80).
  std::string row(int r) const;
  std::string textAt(int r, int col, int length) const;
  // Row r without its trailing blanks.
  std::string trimmedRow(int r) const;
  bool rowContains(int r, std::string_view text) const;
  // The first row holding `text`, or 0.
  int findRow(std::string_view text) const;
  bool blank() const;  // every cell a blank

  // A cell's colours in PC palette numbers: fg 0..15, bg 0..7.
  struct Colours {
    int fg = 7;
    int bg = 0;
    bool blink = false;
    bool operator==(const Colours&) const = default;
  };
  Colours colours(int r, int col) const;
  // The cursor, 1-based.
  int cursorRow() const;
  int cursorCol() const;

  // Every byte received, as received (before any conversion).
  const std::string& raw() const { return raw_; }
  // The screen as text with row numbers, for a failure message.
  std::string dump() const;

 private:
  Terminal(Flavour flavour, int fd, int slave, std::string slavePath, int rows = Rows);
  void feed(const char* bytes, std::size_t length);
  void answer();
  void writeAll(std::string_view bytes);

  Flavour flavour_;
  int rows_ = Rows;
  int fd_ = -1;
  int slave_ = -1;
  bool socket_ = false;
  std::string slavePath_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::string raw_;
  bool answering_ = true;
};
