// The game's fixed screens shared by the session and every match: the title
// screen, the caller's joke strengths on a computer match's card, the holds
// menu, and the win and lose screens; plus the hold vocabulary (HoldNumber).
#pragma once

#include <string_view>

#include "door/door.h"

// A hold the caller names at the Hold prompt: 1..21; QuitHold gives up.
using HoldNumber = int;
constexpr HoldNumber FirstHold = 1;
constexpr HoldNumber LastHold = 21;
constexpr HoldNumber HoldCount = 21;
constexpr HoldNumber QuitHold = 22;

// The menu's name of hold 1..21 ("Atomic Knee Drop" ...); empty outside.
std::string_view HoldName(HoldNumber hold);

// Clears the screen, draws the RGM logo, the name and the framed version and
// credits, then pauses 5 seconds.
void TitleScreen(Door& door);

// Rows 12-17 over a computer match's card: the heading and one of three sets
// of the caller's joke strengths (drawn) at column 10. Clears nothing.
void StrengthsList(Door& door);

// Clears the screen and draws the holds menu in rows 2-15; rows 16-23 stay
// free for the match's prompt, messages and scores.
void HoldsMenu(Door& door);

// Clear the screen, show the YOU WON / YOU LOST banner and one drawn pair of
// lines at rows 10-11, then pause 5 seconds.
void WinScreen(Door& door);
void LoseScreen(Door& door);
