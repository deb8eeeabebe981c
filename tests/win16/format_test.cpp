/*
 * Checks wsprintf and wvsprintf by printing into small local buffers, then comparing the text, the
 * returned count and the bytes past the given size. That size includes the terminator, so a call
 * stores at most size - 1 characters and returns how many it stored.
 */
#include "win16/format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Wsprintf, ConversionsTheDriverUses) {
  struct Case {
    const char* name;
    std::string actual;
    const char* expected;
  };
  // The copy into a std::string lets the result outlive the local buffer, as the table below is
  // filled before anything is compared.
  auto run = [](auto... args) {
    char buffer[80];
    wsprintf(buffer, sizeof buffer, args...);
    return std::string(buffer);
  };
  // A plain %d or %u sees the low 16 bits: 70000 - 65536 = 4464, and -1 unsigned is 65535. With
  // %ld the full 70000 is printed.
  const Case cases[] = {
      {"decimal", run("\x1b*a%dR", INT16{300}), "\x1b*a300R"},
      {"negative decimal", run("\x1b*a%dL", INT16{-20}), "\x1b*a-20L"},
      {"zero", run("%d", INT16{0}), "0"},
      {"most negative", run("%d", INT16{-32768}), "-32768"},
      {"hex byte", run("%02X", WORD{0x0A}), "0A"},
      {"hex byte high", run("%02X", WORD{0xE4}), "E4"},
      {"width pads with blanks", run("19%2d, Week #%s", INT16{5}, "15"), "19 5, Week #15"},
      {"wider value is not cut", run("19%2d, Week #%s", INT16{100}, "12"), "19100, Week #12"},
      {"range label", run("Scale/&Zoom (%d..%d)", INT16{2}, INT16{1620}), "Scale/&Zoom (2..1620)"},
      {"text", run("Version %s", "1.00.003"), "Version 1.00.003"},
      {"literal percent", run("100%%"), "100%"},
      {"16-bit view of a wider int", run("%d", 70000), "4464"},
      {"long conversion", run("%ld", 70000), "70000"},
      {"left aligned", run("[%-4d]", INT16{7}), "[7   ]"},
      {"unsigned", run("%u", INT16{-1}), "65535"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(Wsprintf, MissingOrMismatchedArgumentsProduceNothing) {
  char buffer[80];
  wsprintf(buffer, sizeof buffer, "a%db%sc%dd");
  EXPECT_STREQ(buffer, "abcd");
  wsprintf(buffer, sizeof buffer, "[%s]", INT16{5});
  EXPECT_STREQ(buffer, "[]");
  wsprintf(buffer, sizeof buffer, "[%d]", "text");
  EXPECT_STREQ(buffer, "[]");
  // One argument for three conversions: the 1 is printed, the other two vanish, and both blanks
  // between them stay.
  wsprintf(buffer, sizeof buffer, "%d %d %d", INT16{1});
  EXPECT_STREQ(buffer, "1  ");
  const char* null = nullptr;
  wsprintf(buffer, sizeof buffer, "[%s]", null);
  EXPECT_STREQ(buffer, "[]");
}

TEST(Wsprintf, NeverPassesTheBuffer) {
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // Size 8 leaves room for seven characters and the terminator, and the '#' at index 8 would show
  // a write too far.
  const int n = wsprintf(buffer, 8, "%s and more", "a long text");
  EXPECT_EQ(n, 7);
  EXPECT_STREQ(buffer, "a long ");
  EXPECT_EQ(buffer[8], '#') << "byte after the buffer's size was written";

  std::memset(buffer, '#', sizeof buffer);
  // The padding alone fills the three places, so the digit 1 is never reached.
  wsprintf(buffer, 4, "%0999d", INT16{1});
  EXPECT_STREQ(buffer, "000");
  EXPECT_EQ(buffer[4], '#');

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(wsprintf(buffer, 1, "abc"), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
  EXPECT_EQ(wsprintf(buffer, 0, "abc"), 0);
}

TEST(Wsprintf, FormatOfAnyLengthIsCutAtTheBufferSize) {
  std::string format(5000, 'x');
  format += "%d%s%d%s";
  char buffer[80];
  // The 5000 x's fill all 79 places before the first conversion, so the missing arguments do not
  // matter here.
  EXPECT_EQ(wsprintf(buffer, sizeof buffer, format.c_str(), INT16{1}), 79);
  EXPECT_EQ(std::strlen(buffer), 79u);
}

TEST(Wsprintf, TruncatedConversionAtTheEndOfTheFormatIsDropped) {
  char buffer[16];
  wsprintf(buffer, sizeof buffer, "ab%", INT16{1});
  EXPECT_STREQ(buffer, "ab");
  wsprintf(buffer, sizeof buffer, "ab%-0", INT16{1});
  EXPECT_STREQ(buffer, "ab");
}

TEST(Wvsprintf, TakesItsArgumentsAsAList) {
  const win16::FormatArg args[] = {INT16{2}, INT16{1620}};
  char buffer[32];
  wvsprintf(buffer, sizeof buffer, "(%d..%d)", args);
  EXPECT_STREQ(buffer, "(2..1620)");
}

}  // namespace
