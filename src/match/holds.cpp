#include "match/holds.h"

#include <array>
#include <string>

#include "door/draw.h"
#include "door/output.h"

namespace ringmarch {

namespace {

constexpr std::array<std::string_view, HoldCount> kHoldNames = {
    "Atomic Knee Drop",            // 1
    "Super Slam",                  // 2
    "Sleeper Hold",                // 3
    "Clothes Line",                // 4
    "Drop Kick",                   // 5
    "Head Lock",                   // 6
    "Camel Clutch",                // 7
    "Figure 4 Leg Lock",           // 8
    "Rake the Eyes",               // 9
    "Rake the Back",               // 10
    "Pile Driver",                 // 11
    "Splash",                      // 12
    "Flying Elbow",                // 13
    "Kick Leg",                    // 14
    "Shove Head into Turnbuckle",  // 15
    "Throw Him out of the ring",   // 16
    "Hit Opponent with a Chair",   // 17
    "Full Nelson",                 // 18
    "Head Butt",                   // 19
    "Chop",                        // 20
    "Ram Head into Ring Post",     // 21
};

constexpr std::array<int, HoldCount> kBaseValues = {
    25,   // 1 Atomic Knee Drop
    50,   // 2 Super Slam
    50,   // 3 Sleeper Hold
    25,   // 4 Clothes Line
    50,   // 5 Drop Kick
    25,   // 6 Head Lock
    50,   // 7 Camel Clutch
    50,   // 8 Figure 4 Leg Lock
    25,   // 9 Rake the Eyes
    25,   // 10 Rake the Back
    100,  // 11 Pile Driver
    50,   // 12 Splash
    50,   // 13 Flying Elbow
    25,   // 14 Kick Leg
    25,   // 15 Shove Head into Turnbuckle
    25,   // 16 Throw Him out of the ring
    50,   // 17 Hit Opponent with a Chair
    25,   // 18 Full Nelson
    25,   // 19 Head Butt
    25,   // 20 Chop
    50,   // 21 Ram Head into Ring Post
};

// The menu rows 7-13; the inner runs of blanks line the columns up at 3, 25
// and 48.
constexpr std::array<std::string_view, 7> kHoldLines = {
    "<1> Atomic Knee Drop  <8> Figure 4 Leg Lock  <15> Shove Head into Turnbuckle",
    "<2> Super Slam        <9> Rake the Eyes      <16> Throw Him out of the ring",
    "<3> Sleeper Hold      <10> Rake the Back     <17> Hit Opponent with a Chair",
    "<4> Clothes Line      <11> Pile Driver       <18> Full Nelson",
    "<5> Drop Kick         <12> Splash            <19> Head Butt",
    "<6> Head Lock         <13> Flying Elbow      <20> Chop",
    "<7> Camel Clutch      <14> Kick Leg          <21> Ram Head into Ring Post",
};

}  // namespace

std::string_view HoldName(HoldNumber hold) {
  if (hold < FirstHold || hold > LastHold) return {};
  return kHoldNames[hold - 1];
}

int BaseHoldValue(HoldNumber hold) {
  if (hold < FirstHold || hold > LastHold) return 0;
  return kBaseValues[hold - 1];
}

std::optional<HoldNumber> HoldOfAnswer(std::string_view answer) {
  if (answer.empty() || answer.size() > 2 || answer[0] == '0') return std::nullopt;
  int value = 0;
  for (char c : answer) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < FirstHold || value > LastHold) return std::nullopt;
  return value;
}

void HoldsMenu(Door& door) {
  ClearScreen(door);
  DrawBox(door, Box{.top = 5,
                    .left = 1,
                    .bottom = 15,
                    .right = 80,
                    .style = 1,
                    .fg = 14,
                    .bg = 0,
                    .title = "Holds & Maneuvers"});
  PutText(door, "RINGMARCH!", Put{.fg = 9, .row = 2, .centre = true});
  PutText(door, "2000 Points Wins", Put{.fg = 15, .blink = true, .row = 3, .centre = true});
  int row = 7;
  for (auto line : kHoldLines)
    PutText(door, line, Put{.fg = 15, .row = row++, .col = 3, .newline = true});
  PutText(door, "<22> Quit ", Put{.fg = 15, .row = 14, .col = 30, .newline = true});
}

}  // namespace ringmarch
