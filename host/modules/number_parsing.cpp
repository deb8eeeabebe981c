#include "host/modules/number_parsing.h"

#include <cstdint>
#include <limits>

namespace host {
namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

}  // namespace

INT16 ParseInt16(const char* text) {
  if (text == nullptr) return 0;
  // The grammar is an optional minus sign and digits, nothing before them: a reply that puts a blank
  // or a plus sign where its number belongs is no number, so it must read as 0 rather than as the
  // value behind it.
  const char* p = text;
  const bool negative = (*p == '-');
  if (negative) ++p;
  // Past the 16-bit range the number saturates instead of wrapping, so that a typed 66000 stays far
  // above every limit and is corrected as such, never taken as the 464 it wraps to.
  constexpr std::int32_t kBeyond = 32769;
  std::int32_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > kBeyond) value = kBeyond;  // the remaining digits are read all the same
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<INT16>::max()) return std::numeric_limits<INT16>::max();
  if (value < std::numeric_limits<INT16>::min()) return std::numeric_limits<INT16>::min();
  return static_cast<INT16>(value);
}

LONG ParseLong(const char* text, char** end, INT16 base) {
  if (end != nullptr) *end = const_cast<char*>(text);
  if (text == nullptr || base < 0 || base == 1 || base > 36) return 0;
  const char* p = text;
  const bool negative = (*p == '-');
  if (negative) ++p;
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == '0') ? 8 : 10;
  }
  const std::int64_t limit =
      negative ? -std::int64_t{std::numeric_limits<LONG>::min()} : std::int64_t{std::numeric_limits<LONG>::max()};
  std::int64_t value = 0;
  bool any = false;
  for (; DigitValue(*p) < base; ++p) {
    any = true;
    value = value * base + DigitValue(*p);
    if (value > limit) value = limit;  // keeps consuming digits, as strtol does
  }
  if (!any) return 0;
  if (end != nullptr) *end = const_cast<char*>(p);
  return static_cast<LONG>(negative ? -value : value);
}

}  // namespace host
