/*
 * Thin layers over the door's random, text and input calls; Ask prints its question and then goes
 * through Answer, so both wait and echo alike.
 */
#include "match/common.h"

#include "door/input.h"
#include "door/output.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/random.h"

namespace ringmarch {

int SeededDraw(Door& door, int n) {
  door.random.seed(SecondsSinceMidnight(door.clock));
  return Draw(door.random, n);
}

std::vector<std::string> Art(std::initializer_list<const char*> utf8Lines) {
  std::vector<std::string> lines;
  for (const char* line : utf8Lines) lines.push_back(Utf8ToCp437(line));
  return lines;
}

const std::string& Answer(Door& door, int maxLength) {
  // GetInput's reference is passed on without a copy; PlayTurn keeps its answer by assigning it to
  // a string.
  return GetInput(door, maxLength, AnswerTimeout, AnswerFg, 0);
}

const std::string& Ask(Door& door, std::string_view question, int fg, int row, int maxLength) {
  PutText(door, question, Put{.fg = fg, .row = row, .centre = true});
  return Answer(door, maxLength);
}

}  // namespace ringmarch
