// Random source: range, spread, and an injected sequence for tests.
#include <gtest/gtest.h>

#include "platform/random.h"

namespace zk {
namespace {

TEST(Random, StaysInHalfOpenUnitRangeAndSpreads) {
  Random r;
  int buckets[10] = {};
  for (int i = 0; i < 100000; ++i) {
    double v = r.next();
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
    // The cast truncates, so 0.37 counts in bucket 3; the check for v below 1 keeps the index at 9
    // or less.
    ++buckets[int(v * 10)];
  }
  // An even spread has a standard deviation of about 95 per bucket, so 600 leaves over six of
  // them.
  for (int b : buckets) EXPECT_NEAR(b, 10000, 600);
}

TEST(Random, TwoSourcesAreNotTheSameSequence) {
  Random a, b;
  EXPECT_NE(a.next(), b.next());
}

TEST(Random, InjectedSourceIsUsedUntilRemoved) {
  Random r;
  double seq[] = {0.0, 0.999};
  int i = 0;
  r.setSource([&] { return seq[i++ % 2]; });
  EXPECT_EQ(r.next(), 0.0);
  EXPECT_EQ(r.next(), 0.999);
  r.setSource(nullptr);
  EXPECT_LT(r.next(), 1.0);
}

}  // namespace
}  // namespace zk
