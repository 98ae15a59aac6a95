#include "platform/random.h"

#include <gtest/gtest.h>

#include <set>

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

TEST(LcgRandom, SeedReplacesOnlyPartOfTheState) {
  LcgRandom a(0x123456), b(0x654321);
  a.seed(1000.0);
  b.seed(1000.0);
  EXPECT_EQ(a.state() & 0xFFFF00u, b.state() & 0xFFFF00u);
  EXPECT_NE(a.state(), b.state());
}

}  // namespace
