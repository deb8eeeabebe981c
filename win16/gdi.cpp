/*
 * Scales a 16-bit value by a ratio, dividing magnitudes and restoring the sign last so that both
 * signs round alike.
 */
#include "win16/gdi.h"

#include <cstdint>
#include <limits>

INT16 MulDiv(INT16 a, INT16 b, INT16 c) {
  constexpr std::int32_t kMax = std::numeric_limits<INT16>::max();
  constexpr std::int32_t kMin = std::numeric_limits<INT16>::min();
  const std::int32_t product = static_cast<std::int32_t>(a) * static_cast<std::int32_t>(b);
  if (c == 0) return static_cast<INT16>(product < 0 ? kMin : kMax);
  const std::int64_t divisor = c;
  std::int64_t magnitude = product < 0 ? -static_cast<std::int64_t>(product) : product;
  const std::int64_t absDivisor = divisor < 0 ? -divisor : divisor;
  // Half the divisor turns truncation into rounding: 7 × 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives
  // -4.
  std::int64_t quotient = (magnitude + absDivisor / 2) / absDivisor;
  if ((product < 0) != (divisor < 0)) quotient = -quotient;
  if (quotient > kMax) return static_cast<INT16>(kMax);
  if (quotient < kMin) return static_cast<INT16>(kMin);
  return static_cast<INT16>(quotient);
}
