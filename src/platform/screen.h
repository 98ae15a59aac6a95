// The sysop's 80x25 text screen as data: a grid of CP437 cells with colours,
// a cursor, the current colour and a scrolling area. Only this class changes
// the grid; the console renders it. It also interprets ANSI sequences the way
// the PC's console device does, for ANSI pictures shown locally, and keeps a
// digest of the two status rows for a console too short for both.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ringmarch {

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
  void setCursorVisible(bool visible) {
    cursorVisible_ = visible;
    ++version_;
  }
  bool cursorVisible() const { return cursorVisible_; }

  // The rows that printing scrolls; rows outside stay put. The cursor goes to
  // the area's first row, column 1, as the PC's VIEW PRINT does.
  void setScrollArea(int top, int bottom);
  int scrollTop() const { return top_; }
  int scrollBottom() const { return bottom_; }

  // Prints CP437 text at the cursor in the current colour. A character in
  // column 80 moves the cursor to the next line at once; moving below the
  // area scrolls the area; a cursor outside the area is brought into it
  // first. CR goes to column 1, LF one row down (same column), BS one column
  // left without erasing, TAB writes blanks up to column 9, 17, ..., BEL
  // rings. Every other byte, 0x00..0x1F included, is shown as its glyph.
  void print(std::string_view text);
  // Carriage return and line feed: column 1 of the next row, scrolling.
  void newLine();
  // Clears the scrolling area in the current colour; cursor to its top left.
  void clear();
  // Writes text with a colour (fg may carry +16 for blink) straight into the
  // cells, clipped at the screen's edge; the cursor and colour stay.
  void writeAt(int row, int col, std::string_view text, int fg, int bg);
  // Destructive backspace: the cursor one column left, that cell blanked in
  // the current colour. Nothing happens in column 1.
  void backspace();
  // Feeds bytes through the ANSI interpreter: SGR (0, 1, 5, 7, 22, 25, 27,
  // 30-37, 39, 40-47, 49), cursor position (H, f) and moves (A-D), save and
  // restore (s, u), erase in display (J; 2J clears the scroll area and homes,
  // so the status rows outside it stay) and in line (K). Other sequences are
  // swallowed; bytes between them print as print() does. A sequence may be
  // split over several calls.
  void ansi(std::string_view bytes);

  // The speaker: rings are counted until the console takes them.
  void beep() { ++bells_; }
  int takeBells() {
    int n = bells_;
    bells_ = 0;
    return n;
  }

  // What a console of fewer than 25 rows shows in place of the status rows
  // 24 and 25, left by whoever draws them: one row standing for both, or
  // the two rows themselves. It holds while rows 24 and 25 stay as they were
  // when it was left: once anything else changes them (a clear), the digest
  // is empty and such a console shows row 24 as it is.
  using StatusRow = std::array<Cell, Cols>;
  void setStatusDigest(std::span<const StatusRow> rows);  // one or two rows
  std::span<const StatusRow> statusDigest() const;

  // Grows with every change; lets a renderer skip an unchanged screen.
  std::uint64_t version() const { return version_; }

  // One row's characters as CP437 text (80 bytes), for tests and logs.
  std::string rowText(int row) const;

 private:
  Cell& at(int row, int col) { return cells_[(row - 1) * Cols + (col - 1)]; }
  // One byte as print() takes it: a control acts, anything else is a glyph.
  void printByte(std::uint8_t ch);
  void put(std::uint8_t ch);
  void lineFeed();
  void scrollUp();
  void blank(int row, int fromCol, int toCol);
  void ansiByte(std::uint8_t b);
  void ansiFinal(char final);
  void sgr();
  int param(int i, int fallback) const;

  std::array<Cell, Rows * Cols> cells_{};
  int row_ = 1, col_ = 1;
  int fg_ = 7, bg_ = 0;
  int top_ = 1, bottom_ = Rows;
  bool cursorVisible_ = true;
  int bells_ = 0;
  std::uint64_t version_ = 0;
  std::array<StatusRow, 2> digest_{};
  std::size_t digestRows_ = 0;
  std::array<Cell, 2 * Cols> digestOf_{};  // rows 24 and 25 when the digest was left

  // ANSI interpreter state. Parameters are capped, so an endless or huge
  // number cannot overflow; extra parameters are dropped.
  enum class AnsiState : std::uint8_t { Text, Escape, EscapeIntermediate, Params, Ignore };
  static constexpr int MaxParams = 16;
  static constexpr int MaxParamValue = 9999;
  AnsiState ansiState_ = AnsiState::Text;
  std::array<int, MaxParams> ansiParams_{};  // -1: not given
  int ansiCount_ = 0;
  bool reverse_ = false;  // SGR 7: fg_ and bg_ hold the swapped colours
  int savedRow_ = 1, savedCol_ = 1;
};

}  // namespace ringmarch
