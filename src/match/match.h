// What every match receives from the session driver: the wrestler's texts
// from the roster for the card, two values kept for the common call (the
// computer matches ignore them; the title match reads none of these), and
// the ways into the roster, which the session owns and a match never opens.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/door.h"

namespace ringmarch {

struct MatchArgs {
  std::string alias;   // PlayerAlias, the 25-character field with its blanks
  std::string weight;  // PlayerWeight in the signed-number form (" 225")
  std::string height;  // PlayerHeight, the 10-character field
  std::string age;     // PlayerAge, the 2-character field
  std::int16_t zero = 0;
  std::int16_t level = 0;
};

// Stores a won computer match for the caller. The match calls it as soon as
// the win is decided, before the win screen, so a visit that ends during
// that screen's pause keeps the win.
using StoreWin = std::function<void(Door&, const MatchArgs&)>;

// A wrestler of the roster as a title card shows him: the name field that
// finds him and his texts, all as stored.
struct RosterWrestler {
  std::string name, alias, height, age;
  std::int16_t weight = 0;
};
// The wrestlers of the roster with the given name fields, each from the
// last record of his name, in record order, read when it is called.
using ReadWrestlers =
    std::function<std::vector<RosterWrestler>(Door&, const std::vector<std::string>& names)>;

}  // namespace ringmarch
