// The session guards: the sysop's function keys (flag toggles, shell, throw
// out, display, chat, the PCBoard flags), the 30-second time check and the
// carrier watch. InstallGuards plugs them into the door's event hooks.
#pragma once

#include "door/door.h"

namespace ringmarch {

void InstallGuards(Door& door);

void HandleTrappedKey(Door& door, const Key& key);
void TimeCheck(Door& door);
// The carrier-loss event of the line, and the input loop's polled check;
// they differ only in the files a two-player title cleans up.
void CarrierLossEvent(Door& door);
void CarrierLost(Door& door);

void SysopShell(Door& door);
void ToggleDisplay(Door& door);
void SysopChat(Door& door);

}  // namespace ringmarch
