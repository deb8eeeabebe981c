#include "host/modules/number_parsing.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ParseInt16, ReadsAnOptionalMinusAndDigitsAndSaturates) {
  struct Case {
    const char* text;
    INT16 value;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"-20", -20},
      {"17abc", 17},
      // Nothing may come before the number: a blank or a plus sign where a reply's value belongs
      // makes it no number at all.
      {"  17abc", 0},
      {" 150H", 0},
      {" 515", 0},
      {"+3E", 0},
      {"+5", 0},
      {"\t-7", 0},
      {"- 7", 0},
      {"--7", 0},
      {"-+7", 0},
      {"5-3", 5},
      {"7 8", 7},
      {"", 0},
      {"abc", 0},
      {"-", 0},
      {"0300", 300},
      {"32767", 32767},
      {"-32768", -32768},
      // Past 16 bits the number saturates rather than wrapping to a value that looks valid.
      {"32768", 32767},
      {"-32769", -32768},
      {"65537", 32767},
      {"65836", 32767},
      {"66000", 32767},
      {"99999", 32767},
      {"-99999", -32768},
      {"123456789012345678901234567890", 32767},
      {"70000x", 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseInt16(c.text), c.value);
  }
  EXPECT_EQ(ParseInt16(nullptr), 0);
}

TEST(ParseLong, ReadsDecimalAndSetsTheEndPointer) {
  struct Case {
    const char* text;
    LONG value;
    int consumed;
  } cases[] = {
      {"1025", 1025, 4},
      {"-300 rest", -300, 4},
      {"12x", 12, 2},
      {"  12x", 0, 0},  // no blank is skipped
      {"+4d4W", 0, 0},  // nor a plus sign
      {"-+4", 0, 0},
      {"4d4W", 4, 1},
      {"abc", 0, 0},  // no digits: end stays at the text
      {"-", 0, 0},
      {"2147483647", 2147483647, 10},
      {"99999999999", 2147483647, 11},  // saturates, digits still consumed
      {"-99999999999", -2147483647 - 1, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    char* end = nullptr;
    EXPECT_EQ(ParseLong(c.text, &end, 10), c.value);
    EXPECT_EQ(end - c.text, c.consumed);
  }
}

TEST(ParseLong, AcceptsANullEndPointerAndOtherBases) {
  EXPECT_EQ(ParseLong("17", nullptr, 10), 17);
  EXPECT_EQ(ParseLong("ff", nullptr, 16), 255);
  // Base 0 takes the base from the prefix: 0x1A is 16 + 10.
  EXPECT_EQ(ParseLong("0x1A", nullptr, 0), 26);
  char* end = nullptr;
  const char* text = "12";
  // No number can be written in base 1, so the text is treated as one without digits.
  EXPECT_EQ(ParseLong(text, &end, 1), 0);
  EXPECT_EQ(end, text);
}

}  // namespace
}  // namespace host
