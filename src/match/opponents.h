// The six computer opponents as fixed data: names, banner art, card texts,
// favourite holds and the 2 x 21 messages each one shows. Nothing here is
// read from a file; the match engine plays every profile by the same rules.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "match/holds.h"

namespace ringmarch {

// A text for the message rows: the first line goes to row 20, the second is
// centred on row 21. Either may be empty; each holds at most 76 characters.
struct Message {
  std::string first;
  std::string second;
};

constexpr int OpponentCount = 6;

struct OpponentProfile {
  int number = 0;                        // the session driver's draw, 1..6
  std::string alertLine;                 // first line of the introduction, row 5
  int bannerRow = 0;                     // row of the first banner line
  std::vector<std::string> bannerLines;  // the name in line-drawing letters, CP437
  std::string taunt;
  int tauntRow = 0;
  std::string cardHeading;  // card row 5
  std::string cardName;     // card row 7
  std::string weightLine, heightLine, ageLine;
  std::array<HoldNumber, 3> strengthHolds{};       // worth 150 either way
  std::array<std::string, 3> strengthLines;        // card rows 15-17, in that order
  std::string comment;                             // card row 20
  std::array<Message, HoldCount> holdMessages;     // [k - 1]: the caller's hold k works
  std::array<Message, HoldCount> counterMessages;  // [m - 1]: the opponent counters with m
};

// The profile whose `number` is 1..6 (a DoorFailure 5 outside that range).
const OpponentProfile& OpponentByNumber(int number);
// All six, in the order of their numbers.
const std::array<OpponentProfile, OpponentCount>& Opponents();

}  // namespace ringmarch
