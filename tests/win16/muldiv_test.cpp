/*
 * Checks 16-bit MulDiv against a table of exact, rounded and out-of-range quotients.
 */
#include <gtest/gtest.h>

#include "win16/gdi.h"

namespace {

TEST(MulDiv, RoundsToNearestWithHalvesAwayFromZeroAndSaturates) {
  struct Case {
    INT16 a, b, c, expected;
  };
  // The last row gives 32768, one above the largest INT16, and is held at 32767. A zero divisor
  // gives the limit that has the sign of the first factor.
  const Case cases[] = {
      {2159, 720, 254, 6120},   // default width in 1/720 inch
      {3556, 720, 254, 10080},  // default height
      {100, 720, 254, 283},
      {300, 10000, 254, 11811},
      {11811, 10, 1000, 118},
      {50, 10000, 254, 1969},    // 1968.5 rounds up
      {-50, 10000, 254, -1969},  // and down, away from zero
      {50, -10000, 254, -1969},
      {1969, 10, 1000, 20},
      {1, 1, 2, 1},
      {-1, 1, 2, -1},
      {1, 1, 3, 0},
      {32767, 32767, 1, 32767},
      {-32768, 32767, 1, -32768},
      {5, 7, 0, 32767},
      {-5, 7, 0, -32768},
      {-32768, -1, 1, 32767},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
  }
}

}  // namespace
