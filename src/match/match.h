// What every match receives from the session driver: the wrestler's texts
// from the roster for the card, and two values kept for the common call
// (the computer matches ignore them; the title match reads none of these).
#pragma once

#include <cstdint>
#include <string>

struct MatchArgs {
  std::string alias;   // PlayerAlias, the 25-character field with its blanks
  std::string weight;  // PlayerWeight in the signed-number form (" 225")
  std::string height;  // PlayerHeight, the 10-character field
  std::string age;     // PlayerAge, the 2-character field
  std::int16_t zero = 0;
  std::int16_t level = 0;
};
