#include "match/screens.h"

#include <array>
#include <string>
#include <vector>

#include "door/events.h"
#include "door/output.h"
#include "match/common.h"

namespace ringmarch {

namespace {

// RGM in full blocks, each stroke with a medium-shade column at its left
// edge; the last row is the shadow the letters cast, in light shade. Every
// row is 42 columns so that centring keeps them lined up.
const std::vector<std::string>& Logo() {
  static const std::vector<std::string> logo = Art({
      "▒██████████     ▒█████████    ▒███    ▒███",  // row 1
      "▒███    ▒███   ▒███    ▒███   ▒████  ▒████",  // row 2
      "▒███    ▒███   ▒███           ▒█████▒█████",  // row 3
      "▒██████████    ▒███  ▒█████   ▒███▒███▒███",  // row 4
      "▒███  ▒███     ▒███    ▒███   ▒███ ▒█ ▒███",  // row 5
      "▒███   ▒███    ▒███    ▒███   ▒███    ▒███",  // row 6
      "▒███    ▒███    ▒█████████    ▒███    ▒███",  // row 7
      "░░░     ░░░     ░░░░░░░░░     ░░░     ░░░ ",  // row 8: the shadow line
  });
  return logo;
}

// The frame under the name: 52 columns, light-shade edges.
const std::string kShade2 = "\xB0\xB0";
const std::string kFrameSide = kShade2 + std::string(48, ' ') + kShade2;
const std::string kFrameRule = kShade2 + std::string(48, '\xC4') + kShade2;
const std::string kFrameSolid(52, '\xB0');
const std::string kVersionLine =
    kShade2 + std::string(19, ' ') + "VERSION 3.1" + std::string(18, ' ') + kShade2;

// Four credit lines, each centred in the frame's 48 inner columns.
constexpr std::array<std::string_view, 4> kCredits = {
    "Ringmarch for Linux",
    "A wrestling door for one caller at a time",
    "Written and kept up by the Ringmarch team",
    "Free for any BBS to run",
};

std::string CreditLine(std::string_view text) {
  const std::size_t left = (48 - text.size()) / 2;
  std::string inner = std::string(left, ' ') + std::string(text);
  inner.resize(48, ' ');
  return kShade2 + inner + kShade2;
}

// The caller's joke strengths, one set per draw, rows 15-17.
constexpr std::array<std::array<std::string_view, 3>, 3> kStrengthSets = {{
    {"Snappy Dresser", "Good Dishwasher", "Makes Excellent Paper Airplanes"},  // 1
    {"Can Sleep Standing Up", "Can Run Faster Than Most Opponents",
     "Can be Pinned Very Quickly"},                                              // 2
    {"Swan Dive When Thrown out of the Ring", "Hard Head", "Great Timekeeper"},  // 3
}};

// YOU WON!, six rows of 71 columns; the exclamation mark is a small box in
// the last three columns.
const std::vector<std::string>& WinBanner() {
  static const std::vector<std::string> banner = Art({
      "╥       ╥  ╓───────╖  ╥       ╥   ╥        ╥  ╓───────╖  ╓─┐      ╥ ┌─┐",  // row 2
      "╙╖     ╓╜  ║       ║  ║       ║   ║        ║  ║       ║  ║ └┐     ║ │ │",  // row 3
      " ╙╖   ╓╜   ║       ║  ║       ║   ║        ║  ║       ║  ║  └┐    ║ │ │",  // row 4
      "  ╙─╥─╜    ║       ║  ║       ║   ║   ┌┐   ║  ║       ║  ║   └┐   ║ └─┘",  // row 5
      "    ║      ║       ║  ╙╖     ╓╜   ║  ┌┘└┐  ║  ║       ║  ║    └┐  ║ ┌─┐",  // row 6
      "    ╨      ╙───────╜   ╙─────╜    ╙──┘  └──╜  ╙───────╜  ╨     └──╜ └─┘",  // row 7
  });
  return banner;
}

// YOU LOST!, seven rows of 73 columns, the same lettering.
const std::vector<std::string>& LoseBanner() {
  static const std::vector<std::string> banner = Art({
      "╥       ╥  ╓──────╖  ╥      ╥    ╥        ╓──────╖  ╓──────╖  ┌──╥──┐ ┌─┐",  // row 2
      "╙╖     ╓╜  ║      ║  ║      ║    ║        ║      ║  ║      ╨     ║    │ │",  // row 3
      " ╙╖   ╓╜   ║      ║  ║      ║    ║        ║      ║  ║            ║    │ │",  // row 4
      "  ╙─╥─╜    ║      ║  ║      ║    ║        ║      ║  ╙──────╖     ║    │ │",  // row 5
      "    ║      ║      ║  ║      ║    ║        ║      ║         ║     ║    └─┘",  // row 6
      "    ║      ║      ║  ╙╖    ╓╜    ║        ║      ║  ╥      ║     ║    ┌─┐",  // row 7
      "    ╨      ╙──────╜   ╙────╜     ╙──────  ╙──────╜  ╙──────╜     ╨    └─┘",  // row 8
  });
  return banner;
}

struct LinePair {
  std::string_view a, b;
};

constexpr std::array<LinePair, 5> kPraise = {{
    {"You are soooooo good!", "Go see if you are the champ!"},                        // 1
    {"You got the best of him!", "You are such an animal!"},                          // 2
    {"Great!!!  Keep that up and maybe you'll be...", "RGM Heavyweight Champion!!"},  // 3
    {"Wow, what a wrestler!", "Wonder if there's anyone you can't beat in here?"},    // 4
    {"I can see you're going to be a tough one to beat!!", "What's your secret?"},    // 5
}};

constexpr std::array<LinePair, 5> kTaunts = {{
    {"Oh well, better luck next time, ha ha ha!",
     "Maybe eating breakfast would help?  Ha ha ha ha...."},  // 1
    {"He got the best of you this time!",
     "Train, say your prayers, and take your vitamins, and you'll win some day!"},  // 2
    {"I guess you'll be getting this screen a lot!!!", "Ha ha ha ha ha ha ha!!"},   // 3
    {"Well, that's no way to become champion!",
     "Maybe you need some theme music as you walk to the ring?"},          // 4
    {"Oh well, if at first you don't succeed...", "Give Up! Ha ha ha!!"},  // 5
}};

void Centred(Door& door, std::string_view text, int row, int fg, bool newline = true) {
  PutText(door, text, Put{.fg = fg, .row = row, .newline = newline, .centre = true});
}

template <std::size_t N>
void ResultScreen(Door& door, const std::vector<std::string>& banner,
                  const std::array<LinePair, N>& pairs, std::string_view note) {
  ClearScreen(door);
  int row = 2;
  for (const auto& line : banner) Centred(door, line, row++, 9);
  const LinePair& pair = pairs[SeededDraw(door, static_cast<int>(N)) - 1];
  Centred(door, pair.a, 10, 12);
  Centred(door, pair.b, 11, 12);
  if (!note.empty()) {
    // It may carry a stored name: shown as it is, no highlight pairs.
    door.RawText = true;
    Centred(door, note, 13, 12);
  }
  Pause(door, 5);
}

}  // namespace

void TitleScreen(Door& door) {
  ClearScreen(door);
  int row = 1;
  for (const auto& line : Logo()) Centred(door, line, row++, 9);
  Centred(door, "Ringmarch", 9, 12);
  // Row 10 stays empty.
  Centred(door, kFrameSide, 11, 15);
  Centred(door, kFrameRule, 12, 15);
  Centred(door, kFrameSide, 13, 15);
  Centred(door, kFrameRule, 14, 15);
  Centred(door, kVersionLine, 15, 15);
  Centred(door, kFrameRule, 16, 15);
  Centred(door, kFrameSide, 17, 15);
  Centred(door, kFrameSolid, 18, 15);
  row = 19;
  for (auto credit : kCredits) Centred(door, CreditLine(credit), row++, 15);
  // A line end after row 23 would scroll the whole screen up one row (the
  // logo's top row lost), so the bottom edge leaves the cursor where it is.
  Centred(door, kFrameSolid, 23, 15, false);
  Pause(door, 5);
}

void StrengthsList(Door& door) {
  PutText(door, "Players' Strengths", Put{.fg = 9, .row = 12, .col = 30, .newline = true});
  PutText(door, "------------------", Put{.fg = 9, .row = 13, .col = 30, .newline = true});
  const auto& set = kStrengthSets[SeededDraw(door, 3) - 1];
  int row = 15;
  for (auto line : set) PutText(door, line, Put{.fg = 15, .row = row++, .col = 10});
}

void WinScreen(Door& door) {
  WinScreen(door, {});
}

void LoseScreen(Door& door) {
  LoseScreen(door, {});
}

void WinScreen(Door& door, std::string_view note) {
  ResultScreen(door, WinBanner(), kPraise, note);
}

void LoseScreen(Door& door, std::string_view note) {
  ResultScreen(door, LoseBanner(), kTaunts, note);
}

}  // namespace ringmarch
