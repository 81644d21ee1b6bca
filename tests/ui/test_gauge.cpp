// The one gauge both windows draw their transfers with.

#include "platform/gauge.h"

#include <gtest/gtest.h>

namespace quillon::test {
namespace {

TEST(Gauge, FillAndPercentFollowProgressTowardsMaximum) {
  struct Case {
    const char* name;
    qint64 maximum;
    qint64 progress;
    double fraction;
    int percent;
  };
  const Case cases[] = {
      {"nothing moved", 100, 0, 0.0, 0},
      {"part way", 65536, 16384, 0.25, 25},
      {"whole", 65536, 65536, 1.0, 100},
      // A transfer of exactly one piece has a maximum of 0: full once anything moved.
      {"one piece, not yet", 0, 0, 0.0, 0},
      {"one piece, moved", 0, 1024, 1.0, 100},
      // The last piece may move past the maximum, which leaves it out.
      {"past the maximum", 1000, 2024, 1.0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gauge gauge;
    gauge.SetMaximum(c.maximum);
    gauge.SetProgress(c.progress);
    EXPECT_DOUBLE_EQ(gauge.Fraction(), c.fraction);
    EXPECT_EQ(gauge.Percent(), c.percent);
  }
}

} // namespace
} // namespace quillon::test
