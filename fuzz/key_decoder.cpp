// The sysop's key decoder: keys are whole PC key codes, taking the keys
// after every byte gives the keys taking them at the end gives, and once
// the escape wait has passed nothing is left pending.
//
// Input: pairs of a byte and the time before it, in hundredths of a second.
#include <vector>

#include "fuzz_support.h"
#include "platform/key_decoder.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

void Drain(KeyDecoder& d, double now, std::vector<Key>& keys) {
  while (auto k = d.next(now)) keys.push_back(*k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  KeyDecoder eager, lazy;
  std::vector<Key> eagerKeys, lazyKeys;
  double now = 1000;
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    now += data[i + 1] / 100.0;
    eager.feed(data[i], now);
    lazy.feed(data[i], now);
    Drain(eager, now, eagerKeys);
    if (const auto due = eager.deadline())
      Check(*due > now && *due <= now + KeyDecoder::EscWait, "a deadline out of the wait");
  }
  Drain(lazy, now, lazyKeys);
  Check(eagerKeys == lazyKeys, "the keys depend on when they are taken");
  now += 1;
  Drain(eager, now, eagerKeys);
  Drain(lazy, now, lazyKeys);
  Check(eagerKeys == lazyKeys, "the settled keys depend on when they are taken");
  Check(!eager.deadline() && !lazy.deadline(), "something is still pending after the wait");
  for (const Key& k : eagerKeys)
    Check(k.size() == 1 || IsExtended(k), "a key that is no PC key code");
  return 0;
}
