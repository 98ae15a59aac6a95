#include "match/names.h"

#include "platform/text.h"

namespace ringmarch {

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  return out;
}

std::string CallerName(const Door& door) {
  return Printable(door.session.UserName);
}

bool NameMatches(std::string_view storedName, std::string_view userName) {
  const std::string caller = TrimRight(ToUpper(Printable(userName)));
  return TrimRight(ToUpper(Printable(storedName))) == TrimRight(caller.substr(0, NameFieldWidth));
}

}  // namespace ringmarch
