#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "fake_clock.h"

using namespace ringmarch;

namespace {

TEST(LcgRandom, DrawsCoverOneToNEvenly) {
  LcgRandom r(12345);
  int counts[7] = {};
  for (int i = 0; i < 60000; ++i) {
    int k = Draw(r, 6);
    ASSERT_GE(k, 1);
    ASSERT_LE(k, 6);
    ++counts[k];
  }
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(counts[k], 10000, 600) << k;
}

TEST(LcgRandom, SeedingWithTheSameTimeDoesNotRepeatTheDraw) {
  // Two draws of one turn can fall within one clock tick; each is preceded
  // by seeding with the same time, and they must still differ.
  LcgRandom r(777);
  std::set<double> seen;
  for (int i = 0; i < 20; ++i) {
    r.seed(43200.5);
    seen.insert(r.next());
  }
  EXPECT_GT(seen.size(), 15u);
}

TEST(LcgRandom, SeedingMixesTheTimeInWithoutRestartingTheSequence) {
  // Two generators seeded alike stay apart, and the seed still moves them.
  LcgRandom a(0x123456), b(0x654321), c(0x123456);
  a.seed(1000.0);
  b.seed(1000.0);
  c.seed(2000.0);
  EXPECT_NE(a.state(), b.state());
  EXPECT_NE(a.state(), c.state());
}

// Draws made right after each other, each after seeding with the time, the
// way a turn makes them: the second must be uniform whatever the first gave,
// at every clock value of a second (the clock does not move between them).
TEST(LcgRandom, DrawsRightAfterEachOtherAreUniformAtEveryClockValue) {
  struct Case {
    const char* what;
    int first, second;
  } cases[] = {
      {"a countered turn: works or not, then the counter-move", 3, 21},
      {"a title turn: the die, then the reversal text", 6, 21},
      {"the die twice", 6, 6},
  };
  constexpr int PairsPerClockValue = 500;
  for (const auto& c : cases) {
    FakeClock clock;
    LcgRandom r;
    std::vector<int> firsts(c.first + 1, 0);
    std::vector<std::vector<int>> seconds(c.first + 1, std::vector<int>(c.second + 1, 0));
    for (int ms = 0; ms < 1000; ++ms) {
      for (int i = 0; i < PairsPerClockValue; ++i) {
        r.seed(SecondsSinceMidnight(clock));
        const int a = Draw(r, c.first);
        r.seed(SecondsSinceMidnight(clock));
        const int b = Draw(r, c.second);
        ++firsts[a];
        ++seconds[a][b];
      }
      clock.advance(0.001);
    }
    const double pairs = 1000.0 * PairsPerClockValue;
    for (int a = 1; a <= c.first; ++a) {
      EXPECT_NEAR(firsts[a], pairs / c.first, pairs / c.first * 0.02) << c.what << ": " << a;
      const double expected = firsts[a] / static_cast<double>(c.second);
      for (int b = 1; b <= c.second; ++b)
        EXPECT_NEAR(seconds[a][b], expected, expected * 0.08)
            << c.what << ": " << b << " after " << a;
    }
  }
}

}  // namespace
