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

namespace {

// A stored character as the comparison sees it: Printable, then upper case.
char Folded(char c) {
  if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return ' ';
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return c;
}

}  // namespace

bool NameMatches(std::string_view storedName, std::string_view userName) {
  return NameKey(userName).matches(storedName);
}

NameKey::NameKey(std::string_view userName) {
  const std::string caller = TrimRight(ToUpper(Printable(userName)));
  key_ = TrimRight(std::string_view(caller).substr(0, NameFieldWidth));
}

bool NameKey::matches(std::string_view storedName) const {
  // Folded and without its trailing blanks, the stored name equals the key:
  // the key's characters first (the key ends in no blank), then blanks only.
  if (storedName.size() < key_.size()) return false;
  for (std::size_t i = 0; i < key_.size(); ++i)
    if (Folded(storedName[i]) != key_[i]) return false;
  for (std::size_t i = key_.size(); i < storedName.size(); ++i)
    if (Folded(storedName[i]) != ' ') return false;
  return true;
}

}  // namespace ringmarch
