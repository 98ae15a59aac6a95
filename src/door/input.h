// Terminal input: GetInput reads from the caller's line and the sysop's
// keyboard at once, with echo, backspace from either side, word wrap, a
// length limit and a time-out; IdleCheck ends an idle visit; the two pauses.
#pragma once

#include <cstdint>
#include <optional>

#include "door/door.h"

namespace ringmarch {

// Reads into door.InputText and returns it. maxLength 0: only Enter ends;
// 1 or 2: the last key ends it, and an Enter typed right after belongs to
// it; longer: a full field drops further keys with a beep until Enter.
// timeout 0: none, else after |timeout| seconds InputText is "-1".
const std::string& GetInput(Door& door, int maxLength, double timeout, int fg, int bg);
void IdleCheck(Door& door, double lastKeyTime);
// The caller's next byte, late cursor reports taken out; nothing when none
// is there (yet). Every reader of the caller's keys goes through it.
std::optional<std::uint8_t> ReadCallerByte(Door& door);
void PressEnter(Door& door);
void PressEnterOrExit(Door& door);

}  // namespace ringmarch
