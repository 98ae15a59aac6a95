// The sysop's status rows 24 and 25 and the caller's time accounts. Every
// update recomputes the minutes in the door, used and left; the rows show
// the caller's data or, on request, a legend of the sysop's keys.
#pragma once

#include "door/door.h"

namespace ringmarch {

// Minutes in the door, used and left, from the clock (midnight allowed for).
void UpdateTimeAccounts(Door& door);
// The time accounts, then, while the display is on, the caller-data view.
void UpdateStatus(Door& door);
// Shows the key legend, or goes back from it to the caller's data.
void ToggleStatusLegend(Door& door);

}  // namespace ringmarch
