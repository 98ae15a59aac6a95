// How the shared files name a wrestler: their texts made safe to show to
// other callers, the caller's name as they store it, and the 25-character
// name field that finds him in the roster and on the title ladder alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "door/door.h"

namespace ringmarch {

// The width of a stored name: Users.dat's PlayerName, Heavy.dat's name.
constexpr std::size_t NameFieldWidth = 25;

// A text as the game stores it for other callers and shows it from the
// shared files: control characters (0-31 and 127) as blanks, so no name or
// line typed on one node reaches another caller's terminal as a sequence.
// CP437's characters from 128 up are kept.
std::string Printable(std::string_view text);
// The caller's name as the game's files know him: UserName, Printable. The
// name goes back to the BBS in the drop file as it came.
std::string CallerName(const Door& door);

// Whether a stored 25-character name field belongs to a caller: both
// Printable, upper-cased, trailing blanks removed, the caller's name compared
// on its first 25 characters (that is all the field holds). Leading blanks
// count.
bool NameMatches(std::string_view storedName, std::string_view userName);

// The same comparison made ready for many stored names: the caller's side is
// worked out once, and each stored name is compared where it lies, without a
// copy, so a lookup can walk a large file quickly.
class NameKey {
 public:
  explicit NameKey(std::string_view userName);
  // NameMatches(storedName, userName).
  bool matches(std::string_view storedName) const;
  // The name as compared: two names match exactly when their keys are equal.
  const std::string& key() const { return key_; }

 private:
  std::string key_;  // upper case, Printable, cut to the field, no trailing blanks
};

}  // namespace ringmarch
