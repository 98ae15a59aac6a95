// The title match: a wrestler of 2500 points or more meets another caller's
// wrestler from the ladder for the heavyweight belt, with a manager who
// may step in; the outcome goes to Heavy.dat and Heavy.log.
#pragma once

#include "door/door.h"
#include "match/match.h"

namespace ringmarch {

// The contestants' card texts come from `readWrestlers`, the session's roster.
void TitleMatch(Door& door, MatchArgs& match, const ReadWrestlers& readWrestlers);

}  // namespace ringmarch
