#include "platform/screen.h"

#include <algorithm>

namespace ringmarch {

namespace {

// ANSI colour numbers (red, green, yellow/brown ... in that order) as PC
// palette numbers (blue, green, cyan, red ...).
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int Reduce(int value, int range) {
  value %= range;
  return value < 0 ? value + range : value;
}

}  // namespace

Screen::Screen() = default;

const Cell& Screen::cell(int row, int col) const {
  static const Cell kBlank{};
  if (row < 1 || row > Rows || col < 1 || col > Cols) return kBlank;
  return cells_[(row - 1) * Cols + (col - 1)];
}

void Screen::setColour(int fg, int bg) {
  fg_ = Reduce(fg, 32);
  bg_ = Reduce(bg, 8);
  reverse_ = false;
}

void Screen::moveTo(int row, int col) {
  row_ = std::clamp(row, 1, Rows);
  col_ = std::clamp(col, 1, Cols);
  ++version_;
}

void Screen::setScrollArea(int top, int bottom) {
  top = std::clamp(top, 1, Rows);
  bottom = std::clamp(bottom, 1, Rows);
  if (top > bottom) std::swap(top, bottom);
  top_ = top;
  bottom_ = bottom;
  row_ = top_;
  col_ = 1;
  ++version_;
}

void Screen::print(std::string_view text) {
  if (text.empty()) return;
  for (char c : text) printByte(static_cast<std::uint8_t>(c));
  ++version_;
}

void Screen::newLine() {
  col_ = 1;
  lineFeed();
  ++version_;
}

void Screen::clear() {
  for (int r = top_; r <= bottom_; ++r) blank(r, 1, Cols);
  row_ = top_;
  col_ = 1;
  ++version_;
}

void Screen::setStatusDigest(std::span<const StatusRow> rows) {
  digestRows_ = std::min(rows.size(), digest_.size());
  std::copy_n(rows.begin(), digestRows_, digest_.begin());
  std::copy_n(&cells_[(Rows - 2) * Cols], digestOf_.size(), digestOf_.begin());
  ++version_;
}

std::span<const Screen::StatusRow> Screen::statusDigest() const {
  const Cell* statusRows = &cells_[(Rows - 2) * Cols];  // rows 24 and 25
  if (digestRows_ == 0 || !std::equal(digestOf_.begin(), digestOf_.end(), statusRows)) return {};
  return {digest_.data(), digestRows_};
}

void Screen::writeAt(int row, int col, std::string_view text, int fg, int bg) {
  if (row < 1 || row > Rows) return;
  fg = Reduce(fg, 32);
  bg = Reduce(bg, 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    long c = col + static_cast<long>(i);
    if (c < 1) continue;
    if (c > Cols) break;
    at(row, static_cast<int>(c)) =
        Cell{static_cast<std::uint8_t>(text[i]), static_cast<std::uint8_t>(fg & 15),
             static_cast<std::uint8_t>(bg), fg >= 16};
  }
  ++version_;
}

void Screen::backspace() {
  if (col_ <= 1) return;  // the PC's backspace does not climb to the row above
  --col_;
  blank(row_, col_, col_);
  ++version_;
}

void Screen::ansi(std::string_view bytes) {
  if (bytes.empty()) return;
  for (char c : bytes) ansiByte(static_cast<std::uint8_t>(c));
  ++version_;
}

std::string Screen::rowText(int row) const {
  std::string s(Cols, ' ');
  for (int c = 1; c <= Cols; ++c) s[c - 1] = static_cast<char>(cell(row, c).ch);
  return s;
}

void Screen::printByte(std::uint8_t ch) {
  switch (ch) {
    case '\r':
      col_ = 1;
      break;
    case '\n':
      lineFeed();
      break;
    case '\b':
      if (col_ > 1) --col_;
      break;
    case '\t':  // blanks up to the next tab stop (columns 9, 17, ...)
      do put(' ');
      while ((col_ - 1) % 8 != 0);
      break;
    case '\a':
      beep();
      break;
    default:
      put(ch);
  }
}

void Screen::put(std::uint8_t ch) {
  row_ = std::clamp(row_, top_, bottom_);
  at(row_, col_) =
      Cell{ch, static_cast<std::uint8_t>(fg_ & 15), static_cast<std::uint8_t>(bg_), fg_ >= 16};
  if (col_ == Cols) {
    col_ = 1;
    lineFeed();
  } else {
    ++col_;
  }
}

void Screen::lineFeed() {
  row_ = std::clamp(row_, top_, bottom_);
  if (row_ == bottom_)
    scrollUp();
  else
    ++row_;
}

void Screen::scrollUp() {
  auto first = cells_.begin() + (top_ - 1) * Cols;
  auto last = cells_.begin() + bottom_ * Cols;
  std::move(first + Cols, last, first);
  blank(bottom_, 1, Cols);
}

void Screen::blank(int row, int fromCol, int toCol) {
  const Cell b{' ', static_cast<std::uint8_t>(fg_ & 15), static_cast<std::uint8_t>(bg_), false};
  for (int c = std::max(fromCol, 1); c <= std::min(toCol, Cols); ++c) at(row, c) = b;
}

// The interpreter: Text until ESC; ESC "[" opens the parameters; a final
// byte (0x40..0x7E) ends the sequence. Private markers and intermediates
// make a sequence one to ignore; C0 controls inside a sequence still act,
// as on a terminal; a byte that cannot belong to a sequence ends it.
void Screen::ansiByte(std::uint8_t b) {
  switch (ansiState_) {
    case AnsiState::Text:
      if (b == 0x1B)
        ansiState_ = AnsiState::Escape;
      else
        printByte(b);
      return;
    case AnsiState::Escape:
      if (b == '[') {
        ansiState_ = AnsiState::Params;
        ansiParams_.fill(-1);
        ansiCount_ = 1;
      } else if (b >= 0x20 && b <= 0x2F) {
        ansiState_ = AnsiState::EscapeIntermediate;  // as in ESC ( B
      } else if (b != 0x1B) {
        ansiState_ = AnsiState::Text;  // ESC and a byte that is no CSI: dropped
        if (b < 0x20) printByte(b);
      }
      return;
    case AnsiState::EscapeIntermediate:
      if (b == 0x1B)
        ansiState_ = AnsiState::Escape;
      else if (b < 0x20)
        printByte(b);
      else if (b >= 0x30)
        ansiState_ = AnsiState::Text;  // the final byte ends it
      return;
    case AnsiState::Params:
    case AnsiState::Ignore:
      break;
  }
  if (b == 0x1B) {
    ansiState_ = AnsiState::Escape;
  } else if (b == 0x18 || b == 0x1A || b >= 0x80) {  // CAN, SUB, or not ANSI at all
    ansiState_ = AnsiState::Text;
    if (b >= 0x80) printByte(b);
  } else if (b < 0x20) {
    printByte(b);
  } else if (b >= 0x40 && b <= 0x7E) {
    if (ansiState_ == AnsiState::Params) ansiFinal(static_cast<char>(b));
    ansiState_ = AnsiState::Text;
  } else if (ansiState_ == AnsiState::Ignore) {
    // swallowed up to the final byte
  } else if (b >= '0' && b <= '9') {
    if (ansiCount_ <= MaxParams) {
      int& p = ansiParams_[ansiCount_ - 1];
      p = std::min((p < 0 ? 0 : p) * 10 + (b - '0'), MaxParamValue);
    }
  } else if (b == ';') {
    if (ansiCount_ <= MaxParams) ++ansiCount_;
  } else {
    ansiState_ = AnsiState::Ignore;  // private marker ("?"), ":" or an intermediate
  }
}

int Screen::param(int i, int fallback) const {
  if (i >= std::min(ansiCount_, MaxParams) || ansiParams_[i] < 0) return fallback;
  return ansiParams_[i];
}

void Screen::ansiFinal(char final) {
  const int n = std::max(param(0, 1), 1);  // a count or a row: 0 counts as 1
  switch (final) {
    case 'm':
      sgr();
      break;
    case 'H':
    case 'f':
      moveTo(n, std::max(param(1, 1), 1));
      break;
    case 'A':  // up and down stop at the scroll area's edge when inside it
      row_ = std::max(row_ - n, row_ >= top_ ? top_ : 1);
      break;
    case 'B':
      row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : Rows);
      break;
    case 'C':
      col_ = std::min(col_ + n, Cols);
      break;
    case 'D':
      col_ = std::max(col_ - n, 1);
      break;
    case 's':
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case 'u':
      moveTo(savedRow_, savedCol_);
      break;
    case 'J':
      // The PC's driver clears the whole screen for 2J; here the whole screen
      // is the scroll area, so the status rows outside it survive a picture.
      switch (param(0, 0)) {
        case 0:
          blank(row_, col_, Cols);
          for (int r = row_ + 1; r <= bottom_; ++r) blank(r, 1, Cols);
          break;
        case 1:
          for (int r = top_; r < row_; ++r) blank(r, 1, Cols);
          blank(row_, 1, col_);
          break;
        case 2:
          clear();
          break;
      }
      break;
    case 'K':
      switch (param(0, 0)) {
        case 0:
          blank(row_, col_, Cols);
          break;
        case 1:
          blank(row_, 1, col_);
          break;
        case 2:
          blank(row_, 1, Cols);
          break;
      }
      break;
    default:
      break;  // other sequences are not the console device's business
  }
}

void Screen::sgr() {
  // The colour as the interpreter sees it, before reverse video is applied.
  int fgBase = reverse_ ? bg_ : fg_ & 7;
  int bgBase = reverse_ ? fg_ & 7 : bg_;
  int bold = fg_ & 8;
  int blink = fg_ & 16;
  bool reverse = reverse_;

  const int count = std::min(ansiCount_, MaxParams);
  for (int i = 0; i < count; ++i) {
    const int v = param(i, 0);
    if (v == 0) {
      fgBase = 7, bgBase = 0, bold = 0, blink = 0, reverse = false;
    } else if (v == 1) {
      bold = 8;
    } else if (v == 5 || v == 6) {
      blink = 16;
    } else if (v == 7) {
      reverse = true;
    } else if (v == 22) {
      bold = 0;
    } else if (v == 25) {
      blink = 0;
    } else if (v == 27) {
      reverse = false;
    } else if (v >= 30 && v <= 37) {
      fgBase = kAnsiToPc[v - 30];
    } else if (v == 39) {
      fgBase = 7;
    } else if (v >= 40 && v <= 47) {
      bgBase = kAnsiToPc[v - 40];
    } else if (v == 49) {
      bgBase = 0;
    } else if (v >= 90 && v <= 97) {
      fgBase = kAnsiToPc[v - 90], bold = 8;
    } else if (v >= 100 && v <= 107) {
      bgBase = kAnsiToPc[v - 100];
    } else if ((v == 38 || v == 48) && i + 1 < count) {
      // Extended colours are beyond the PC; skip their arguments.
      const int kind = param(i + 1, 0);
      i += kind == 5 ? 2 : kind == 2 ? 4 : 1;
    }
  }
  reverse_ = reverse;
  fg_ = (reverse ? bgBase : fgBase) | bold | blink;
  bg_ = reverse ? fgBase : bgBase;
}

}  // namespace ringmarch
