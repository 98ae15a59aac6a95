// The game's fixed screens shared by the session and every match: the title
// screen, the caller's joke strengths on a computer match's card, and the
// win and lose screens. The holds menu is the holds' own (match/holds.h).
#pragma once

#include <string_view>

#include "door/door.h"

namespace ringmarch {

// Clears the screen, draws the RGM logo, the name and the framed version and
// credits, then pauses 5 seconds.
void TitleScreen(Door& door);

// Rows 12-17 over a computer match's card: the heading and one of three sets
// of the caller's joke strengths (drawn) at column 10. Clears nothing.
void StrengthsList(Door& door);

// Clear the screen, show the YOU WON / YOU LOST banner and one drawn pair of
// lines at rows 10-11, and a `note`, if any, in their colour at row 13 (at
// most 78 columns, shown as it is), then pause 5 seconds.
void WinScreen(Door& door);
void LoseScreen(Door& door);
void WinScreen(Door& door, std::string_view note);
void LoseScreen(Door& door, std::string_view note);

}  // namespace ringmarch
