// Broken UTF-8 becomes U+FFFD, one for each place a character could not be read; valid text,
// whatever its plane, stays as it is.
#include "host/documents/utf8_text.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(Utf8Text, BrokenSequencesAreReplacedAndValidOnesKept) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string in, out;
    bool valid;
  };
  const Case kCases[] = {
      {"ASCII", "plain", "plain", true},
      {"every length", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x94\x84", "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x94\x84", true},
      {"a stray continuation byte", "a\x80z", "a" + r + "z", false},
      {"a cut sequence at the end", "a\xE2\x82", "a" + r, false},
      {"a lead byte before ASCII", "\xC3(", r + "(", false},
      {"an overlong slash", "\xC0\xAF", r, false},
      {"a surrogate", "\xED\xA0\x80", r, false},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r, false},
      {"bytes no UTF-8 uses", "\xFF\xFE", r + r, false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(RepairedUtf8(c.in), c.out) << c.name;
    EXPECT_EQ(IsValidUtf8(c.in), c.valid) << c.name;
    EXPECT_TRUE(IsValidUtf8(RepairedUtf8(c.in))) << c.name;
  }
}

}  // namespace
}  // namespace host
