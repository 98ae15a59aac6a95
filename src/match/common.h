// The small helpers every part of the game shares: a draw with the time of
// day mixed in first, art written as UTF-8, and the questions with the
// game's answer time-out and echo colour.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "door/door.h"

namespace ringmarch {

// How long the game waits for an answer before taking what was typed.
constexpr double AnswerTimeout = 180;
// The colour an answer is echoed in, on black.
constexpr int AnswerFg = 14;

// Every draw of the game takes the clock into the generator right before it,
// so each choice is its own: 1..n.
int SeededDraw(Door& door, int n);

// Art kept readable as UTF-8 in the source, turned into CP437 once.
std::vector<std::string> Art(std::initializer_list<const char*> utf8Lines);

// An answer of up to `maxLength` characters at the cursor.
const std::string& Answer(Door& door, int maxLength);
// The question centred on `row` in colour `fg`, then its answer; asked at a
// fixed row, a question asked again overwrites itself.
const std::string& Ask(Door& door, std::string_view question, int fg, int row, int maxLength = 1);

}  // namespace ringmarch
