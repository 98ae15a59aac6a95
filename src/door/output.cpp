#include "door/output.h"

#include <algorithm>
#include <cmath>

#include "door/events.h"
#include "platform/text.h"

namespace ringmarch {

namespace {

// ANSI prefixes of the sixteen foreground colours; the third character is
// the intensity digit that blinking replaces with "5".
constexpr const char* kForeground[16] = {
    "[0;30;", "[0;34;", "[0;32;", "[0;36;",  // black, blue, green, cyan
    "[0;31;", "[0;35;", "[0;33;", "[0;37;",  // red, magenta, brown, white
    "[1;30;", "[1;34;", "[1;32;", "[1;36;",  // dark grey, bright blue, bright green, bright cyan
    "[1;31;", "[1;35;", "[1;33;", "[1;37;",  // bright red, bright magenta, yellow, bright white
};
constexpr const char* kBackground[8] = {"40m", "44m", "42m", "46m", "41m", "45m", "43m", "47m"};

// Highlight delimiters in the order they are tried, with their colour and
// the dim colour a "*" in front selects.
struct Delimiter {
  char ch;
  int colour;
  int dim;
};
constexpr Delimiter kDelimiters[] = {
    {'@', 11, 3}, {'^', 12, 4}, {'|', 13, 5}, {'~', 9, 1}, {'`', 10, 2}, {'{', 14, 6}, {'}', 15, 7},
};

const std::string kAttributeReset = "\x1b[0m";

std::string Blinking(std::string seq) {
  seq[2] = '5';
  return seq;
}

// Appends the line ends of NewLine to `out` and moves the cursors.
void AppendNewLines(Door& door, int count, std::string& out) {
  for (int i = 0; i < count; ++i) {
    if (!door.session.LocalMode) out += CrLf;
    if (door.session.LocalDisplay) door.screen.newLine();
    ++door.CursorRow;
    if (door.CursorRow > 23) {
      // A second line end makes the caller's terminal scroll, freeing row 23.
      if (!door.session.LocalMode) out += CrLf;
      door.CursorRow = 23;
    }
    door.CursorCol = 1;
  }
}

void Send(Door& door, const std::string& bytes) {
  if (!door.session.LocalMode && !bytes.empty()) door.line.send(bytes);
}

std::string Position(const Door& door) {
  return "\x1b[" + std::to_string(door.CursorRow) + ";" + std::to_string(door.CursorCol) + "f";
}

double HalfFree(int length) {
  return (80.0 - length) / 2.0;
}

}  // namespace

int HalfFreeTruncated(int length) {
  return static_cast<int>(std::trunc(HalfFree(length)));
}

int HalfFreeHalfEven(int length) {
  return static_cast<int>(RoundHalfEven(HalfFree(length)));
}

std::string ColourSequence(int fg, int bg) {
  return EscChar + kForeground[fg] + kBackground[bg];
}

UsedColours PutText(Door& door, std::string_view text, const Put& args) {
  std::string copy(text);
  return PutText(door, copy, args);
}

UsedColours PutText(Door& door, std::string& text, const Put& args) {
  service(door);
  DoorSession& s = door.session;

  if (args.row != 0) door.CursorRow = args.row;
  if (args.col != 0) door.CursorCol = args.col;
  if (args.textCase == TextCase::Upper) text = ToUpper(text);
  if (args.textCase == TextCase::Lower) text = ToLower(text);
  const int length = static_cast<int>(text.size());
  if (args.centre) door.CursorCol = HalfFreeTruncated(length);

  int fg = (args.fg >= 0 && args.fg <= 15) ? args.fg : 15;
  int bg = (args.bg >= 0 && args.bg <= 7) ? args.bg : 0;
  if (!s.ColourOn) {
    fg = 15;
    bg = 0;
  }
  const std::string base = ColourSequence(fg, bg);

  // The highlight pair, if any: the first delimiter that occurs twice.
  const Delimiter* pair = nullptr;
  std::size_t p1 = 0, p2 = 0;
  if (!door.RawText) {
    for (const auto& d : kDelimiters) {
      p1 = text.find(d.ch);
      if (p1 == std::string::npos) continue;
      p2 = text.find(d.ch, p1 + 1);
      if (p2 == std::string::npos) continue;
      pair = &d;
      break;
    }
  }

  std::string coloured, plain, pre, mid, post;
  int highlight = fg;
  if (pair) {
    const bool dim = p1 > 0 && text[p1 - 1] == '*';
    highlight = s.ColourOn ? (dim ? pair->dim : pair->colour) : 15;
    pre = text.substr(0, dim ? p1 - 1 : p1);
    mid = text.substr(p1 + 1, p2 - p1 - 1);
    post = text.substr(p2 + 1);
    std::string hlSeq = ColourSequence(highlight, bg);
    if (args.blink) hlSeq = Blinking(hlSeq);
    if (!pre.empty()) coloured = base + pre;
    coloured += hlSeq + mid + kAttributeReset + base + post;
    plain = pre + mid + post;
  } else {
    coloured = (args.blink ? Blinking(base) : base) + text;
    plain = text;
  }
  const int blinkAdd = args.blink ? 16 : 0;

  door.CursorRow = std::clamp(door.CursorRow, 1, 23);
  door.CursorCol = std::clamp(door.CursorCol, 1, 80);

  std::string out;
  if (s.AnsiDetected)
    out = Position(door) + (s.ColourOn ? coloured : plain);
  else
    out = plain;
  if (args.beep) out += '\x07';

  if (s.LocalDisplay) {
    door.screen.moveTo(door.CursorRow, door.CursorCol);
    if (pair) {
      door.screen.setColour(fg, bg);
      door.screen.print(pre);
      door.screen.setColour(highlight + blinkAdd, bg);
      door.screen.print(mid);
      door.screen.setColour(fg, bg);
      door.screen.print(post);
    } else {
      door.screen.setColour(fg + blinkAdd, bg);
      door.screen.print(text);
    }
  }

  if (args.newline)
    AppendNewLines(door, 1, out);
  else
    door.CursorCol = std::min(door.CursorCol + length, 80);

  if (args.blink && s.AnsiDetected && !s.LocalMode) out += kAttributeReset;
  Send(door, out);

  door.screen.setColour(15, 0);
  door.RawText = false;
  return UsedColours{(pair ? highlight : fg) + blinkAdd, bg};
}

void NewLine(Door& door, int count) {
  if (count < 1) return;
  service(door);
  std::string out;
  AppendNewLines(door, count, out);
  Send(door, out);
}

void ClearScreen(Door& door) {
  service(door);
  door.CursorRow = 1;
  door.CursorCol = 1;
  Send(door, door.session.AnsiDetected ? AnsiClearSeq : std::string("\x0c"));
  if (door.session.LocalDisplay) FrameLocalScreen(door, true);
}

void FrameLocalScreen(Door& door, bool clear) {
  Screen& scr = door.screen;
  scr.setScrollArea(1, 25);
  scr.setColour(7, 0);
  if (clear) scr.clear();
  const std::string blanks(80, ' ');
  scr.writeAt(24, 1, blanks, 0, 7);
  scr.writeAt(25, 1, blanks, 0, 7);
  scr.setColour(7, 0);
  scr.setScrollArea(1, 23);
  scr.moveTo(1, 1);
  scr.setCursorVisible(true);
  CallUpdateStatus(door);
}

void DetectAnsi(Door& door) {
  if (door.session.LocalMode) {
    door.session.AnsiDetected = true;
    return;
  }
  door.line.flushInput();
  door.callerBytes.clear();
  door.line.send("\x1b[6n");
  // The two seconds are for terminals that never answer: a whole cursor
  // report ends the wait at once. Every byte is looked at on its way in, so
  // the rest of a report cut off by the deadline is still known for one.
  // What else comes is the answer's company, dropped as it comes: a caller
  // sending without pause neither keeps the probe past its deadline nor
  // makes the door keep his bytes.
  CursorReportFilter& answer = door.callerBytes;
  const int reportsBefore = answer.reports();
  const double end = door.clock.monotonic() + 2 * DoorSecond;
  // Bytes looked at between two services of the events.
  constexpr int BytesPerTurn = 512;
  bool bracket = false;
  for (;;) {
    service(door);
    for (int n = 0; n < BytesPerTurn && door.clock.monotonic() < end; ++n) {
      const auto b = door.line.readByte();
      if (!b) break;
      if (*b == '[') bracket = true;
      answer.feed(*b);
      answer.dropPending();
      if (answer.reports() > reportsBefore) break;
    }
    if (answer.reports() > reportsBefore) break;
    const double left = end - door.clock.monotonic();
    if (left <= 0) break;
    WaitForCaller(door, left);
  }
  // What came during the probe was its answer, not the caller's typing.
  answer.dropPending();
  if (bracket) {
    door.session.AnsiDetected = true;
    door.line.flushInput();
  }
}

}  // namespace ringmarch
