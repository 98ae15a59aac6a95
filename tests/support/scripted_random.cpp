/*
 * Hands out the queued values in order; a draw past the end fails the test and gives 0.
 */
#include "scripted_random.h"

#include <gtest/gtest.h>

namespace ringmarch {

double ScriptedRandom::next() {
  if (values_.empty()) {
    ADD_FAILURE() << "a random draw the test did not script";
    return 0;
  }
  double u = values_.front();
  values_.pop_front();
  return u;
}

}  // namespace ringmarch
