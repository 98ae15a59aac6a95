// A match against a computer opponent: introduction, card, holds menu, turns
// to 2000 points or giving up, and the result screen, a win stored first
// through the session's StoreWin; with the prompt and message rows the title
// match shares.
#pragma once

#include "door/door.h"
#include "match/holds.h"
#include "match/match.h"
#include "match/opponents.h"

namespace ringmarch {

constexpr int WinningPoints = 2000;
constexpr int StrengthHoldValue = 150;
constexpr int HoldChoiceLimit = 15;  // from this choice on a hold does nothing

// Plays the whole match against `opponent`; a win is handed to `storeWin`
// (the caller's 500 points and the top ten) before the win screen.
void ComputerMatch(Door& door, const OpponentProfile& opponent, MatchArgs& match,
                   const StoreWin& storeWin);

// The points hold k gains when it works against `opponent` and costs when he
// counters with it: 150 for his favourites, else the hold's base value.
int HoldValue(const OpponentProfile& opponent, HoldNumber hold);

// Row 17: erases the last answer and leaves the cursor at column 31 after
// "Hold: ".
void ShowHoldPrompt(Door& door);
// Blanks the message rows 20 and 21.
void ClearMessageRows(Door& door);
// The first line at row 20, column 4, the second centred on row 21; empty
// lines are not printed.
void ShowMessage(Door& door, const Message& message);

}  // namespace ringmarch
