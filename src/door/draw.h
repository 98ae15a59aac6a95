// Framed boxes with titles, fill and shadows read back from the sysop's
// screen, and the display of text files (paged) and ANSI pictures.
#pragma once

#include <string>

#include "door/door.h"

namespace ringmarch {

struct Box {
  int top = 1, left = 1, bottom = 1, right = 1;
  int style = 1;  // 1..4 line styles; any other: blanks
  int fg = 15, bg = 0;
  int fillFg = 0, fillBg = 0;  // fill is on when either is nonzero
  char fillChar = ' ';
  bool shadow = false;
  std::string title;
};

void DrawBox(Door& door, const Box& box);

// What ShowFile does around the file.
struct ShowOptions {
  bool pauseAtEnd = false;  // PressEnter after the last line
  bool clearFirst = false;  // ClearScreen before the first
};

// Shows a text file from the working directory (name looked up
// case-insensitively).
void ShowFile(Door& door, std::string& name, const ShowOptions& options);

}  // namespace ringmarch
