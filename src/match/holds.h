// The holds of every match: their numbers, the menu's names, the base
// values a computer match counts, the answer that names one, and the holds
// menu both kinds of match draw over the screen.
#pragma once

#include <optional>
#include <string_view>

#include "door/door.h"

namespace ringmarch {

// A hold the caller names at the Hold prompt: 1..21; QuitHold gives up.
using HoldNumber = int;
constexpr HoldNumber FirstHold = 1;
constexpr HoldNumber LastHold = 21;
constexpr HoldNumber HoldCount = 21;
constexpr HoldNumber QuitHold = 22;

// The menu's name of hold 1..21 ("Atomic Knee Drop" ...); empty outside.
std::string_view HoldName(HoldNumber hold);

// What hold k is worth in a computer match unless it is one of the
// opponent's favourites; 0 outside 1..21.
int BaseHoldValue(HoldNumber hold);

// The hold an answer names: only the exact texts "1".."21" do (no blanks,
// no leading zero, so " 12", "012" and "12 " name none).
std::optional<HoldNumber> HoldOfAnswer(std::string_view answer);

// Clears the screen and draws the holds menu in rows 2-15; rows 16-23 stay
// free for the match's prompt, messages and scores.
void HoldsMenu(Door& door);

}  // namespace ringmarch
