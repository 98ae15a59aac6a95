// Event servicing without interrupts. service() runs at every output, every
// turn of an input loop and throughout every wait: it takes the sysop's keys
// (trapped ones go to their handler, others queue for input), runs the
// 30-second time check and watches the carrier. Waits block in poll() until
// the next thing is due.
#pragma once

#include <optional>

#include "door/door.h"

namespace ringmarch {

void service(Door& door);

// Arms the events (DoorInit does this); the time check is due 30 s from now.
void ArmKeys(Door& door);
void ArmTimer(Door& door);
void ArmCarrier(Door& door, bool armed);
// Disarms everything for good: DoorExit calls it first.
void DisarmAll(Door& door);

// Blocks until caller input or a local key may be waiting, or `seconds` pass,
// or an event falls due; then services. Never spins.
void WaitForActivity(Door& door, double seconds);

// Blocks until the caller's line may have input, or `seconds` pass, or an
// event falls due, servicing throughout; the sysop's keys meanwhile wait
// for the next input.
void WaitForCaller(Door& door, double seconds);

// Waits `seconds` door seconds (18 ticks each), servicing events throughout.
// With keyEnds, a key from either side ends the wait early (the key is
// taken). Returns true when a key ended it.
bool Pause(Door& door, int seconds, bool keyEnds = false);

// One turn of waiting for a lock another node holds: the events are
// serviced (a hang-up or the time running out ends the visit), then a short
// wait that a key or a hang-up ends early.
void WaitForLock(Door& door);

// Time of day in seconds since midnight.
double Now(Door& door);

// The hooks, called the way the door calls them: an empty hook does nothing,
// and DoorExit always ends the visit.
[[noreturn]] void CallDoorExit(Door& door, ExitMode how);
void CallCarrierLost(Door& door);
void CallUpdateStatus(Door& door);
void CallToggleStatusLegend(Door& door);

}  // namespace ringmarch
