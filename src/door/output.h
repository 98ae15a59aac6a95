// Terminal output: every visible character goes through PutText (or NewLine
// and ClearScreen) to the caller's line, in one write per call, and to the
// sysop's Screen, so both show the same picture.
#pragma once

#include <string>
#include <string_view>

#include "door/door.h"

namespace ringmarch {

// PutText's case conversion of the caller's text.
enum class TextCase { AsGiven, Upper, Lower };

// The arguments of PutText other than the text. Callers set every field they
// mean; the defaults are "bright white on black, at the cursor, no frills".
struct Put {
  int fg = 15;
  int bg = 0;
  bool blink = false;
  bool beep = false;
  int row = 0;  // 0 keeps CursorRow
  int col = 0;  // 0 keeps CursorCol
  bool newline = false;
  bool centre = false;
  TextCase textCase = TextCase::AsGiven;
};

// The colours PutText actually used: the highlight colour when a pair was
// found, plus 16 when blinking; out-of-range values replaced.
struct UsedColours {
  int fg = 15;
  int bg = 0;
};

// Prints one text. The text may hold one highlight pair ("@cyan@",
// "*@dim@"); with `text` a variable, its case conversion is applied to it.
UsedColours PutText(Door& door, std::string& text, const Put& args);
UsedColours PutText(Door& door, std::string_view text, const Put& args = {});

void NewLine(Door& door, int count = 1);
void ClearScreen(Door& door);
void DetectAnsi(Door& door);
// The sysop's screen made ready for the session: the status rows painted
// and drawn, the caller's area rows 1..23 (cleared first with `clear`),
// the cursor home.
void FrameLocalScreen(Door& door, bool clear);

// Centring on the caller's 80 columns: half of what a text of `length`
// characters leaves free, in the two roundings the door uses. PutText's
// centre starts the text at the truncated half (towards zero); DoorExit's
// goodbye lines put the half rounded to even in front as blanks.
int HalfFreeTruncated(int length);
int HalfFreeHalfEven(int length);

// The colour sequence for fg on bg: ESC + foreground prefix + background suffix.
std::string ColourSequence(int fg, int bg);

}  // namespace ringmarch
