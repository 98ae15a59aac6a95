// The sysop's 80x25 text screen as data: a grid of CP437 cells with colours,
// a cursor, the current colour and a scrolling area. Only this class changes
// the grid; the console renders it. It also interprets ANSI sequences the way
// the PC's console device does, for ANSI pictures shown locally.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t fg = 7;  // 0..15
  std::uint8_t bg = 0;  // 0..7
  bool blink = false;
  bool operator==(const Cell&) const = default;
};

class Screen {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  Screen();

  // Rows and columns count from 1. Cells outside the screen read as blanks.
  const Cell& cell(int row, int col) const;

  // Colour as the PC's COLOR statement takes it: fg 0..15, plus 16 to blink;
  // bg 0..7. Out-of-range values are reduced into range.
  void setColour(int fg, int bg);
  int fg() const { return fg_; }  // 0..31, blink included
  int bg() const { return bg_; }

  // Cursor position, clamped to the screen.
  void moveTo(int row, int col);
  int row() const { return row_; }
  int col() const { return col_; }
  void setCursorVisible(bool visible) { cursorVisible_ = visible; ++version_; }
  bool cursorVisible() const { return cursorVisible_; }

  // The rows that printing scrolls; rows outside stay put. The cursor goes to
  // the area's first row, column 1, as the PC's VIEW PRINT does.
  void setScrollArea(int top, int bottom);
  int scrollTop() const { return top_; }
  int scrollBottom() const { return bottom_; }

  // Prints CP437 text at the cursor in the current colour. A character in
  // column 80 moves the cursor to the next line at once; moving below the
  // area scrolls the area. CR, LF, BS, TAB and BEL act as on the PC console.
  void print(std::string_view text);
  // Carriage return and line feed: column 1 of the next row, scrolling.
  void newLine();
  // Clears the scrolling area in the current colour; cursor to its top left.
  void clear();
  // Writes text with a colour straight into the cells; the cursor stays.
  void writeAt(int row, int col, std::string_view text, int fg, int bg);
  // Destructive backspace: the cursor one column left, that cell blanked.
  void backspace();
  // Feeds bytes through the ANSI interpreter: SGR, cursor position and moves,
  // save/restore, erase in display and line. Other sequences are ignored.
  // A sequence may be split over several calls.
  void ansi(std::string_view bytes);

  // The speaker: rings are counted until the console takes them.
  void beep() { ++bells_; }
  int takeBells() {
    int n = bells_;
    bells_ = 0;
    return n;
  }

  // Grows with every change; lets a renderer skip an unchanged screen.
  std::uint64_t version() const { return version_; }

  // One row's characters as CP437 text (80 bytes), for tests and logs.
  std::string rowText(int row) const;

 private:
  Cell& at(int row, int col) { return cells_[(row - 1) * Cols + (col - 1)]; }
  void put(std::uint8_t ch);
  void lineFeed();
  void scrollUp();
  void ansiFinal(char final);
  void sgr(int param);

  std::array<Cell, Rows * Cols> cells_{};
  int row_ = 1, col_ = 1;
  int fg_ = 7, bg_ = 0;
  int top_ = 1, bottom_ = Rows;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::uint64_t version_ = 0;

  // ANSI interpreter state.
  enum class AnsiState : std::uint8_t { Text, Escape, Params };
  AnsiState ansiState_ = AnsiState::Text;
  std::string ansiParams_;
  int savedRow_ = 1, savedCol_ = 1;
};
