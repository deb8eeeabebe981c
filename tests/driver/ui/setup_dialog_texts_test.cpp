/*
 * Checks two helpers against tables of inputs: one writes a date block as a year and a week, the
 * other picks a string for an error reply. The error texts are loaded from the DRIVER instance
 * that the fixture sets up, so a wrong id and a wrong resource string both fail.
 */
#include "driver/ui/setup_dialog_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fakes/driver_fixture.h"
#include "win16/kernel/resource.h"

namespace {

using fakes::DriverTest;

std::string StringOf(HINSTANCE instance, UINT id) {
  char text[80];
  LoadString(instance, id, text, sizeof text);
  return text;
}

TEST_F(DriverTest, DateCodeShowsYearFromSixtyAndTheWeekDigits) {
  struct Case {
    const char* block;
    const char* shown;
  };
  // The first two characters count from 60 and are printed after "19": "3215" gives 60 + 32 = 92,
  // and "4012" gives 100, hence 19100.
  const Case cases[] = {
      {"3215", "1992, Week #15"}, {"321599XY", "1992, Week #15"},  // from the fifth character on nothing is shown
      {"0001", "1960, Week #01"}, {"4012", "19100, Week #12"},     // the year is not reduced to two digits
      {"32", "1992, Week #"},     {"3", "1963, Week #"},          {"", "1960, Week #"},
  };
  for (const Case& c : cases) {
    char text[80];
    driver::FormatDateCode(c.block, text, sizeof text);
    EXPECT_EQ(std::string(text), c.shown) << "block \"" << c.block << "\"";
  }
}

TEST_F(DriverTest, ErrorReplyIsDecodedByPositionSevenOrTen) {
  struct Case {
    const char* reply;
    const char* shown;
  };
  // From ten characters on, position 10 decides: "d1234E" has "4" there, "d1235E" has "5".
  const Case cases[] = {
      {"\x1B*s259d0E", "Command Error"},
      {"\x1B*s259d1E", "Unknown Command"},
      {"\x1B*s259d2E", "Parameter Error"},
      {"\x1B*s259d3E", "Illegal Window"},
      {"\x1B*s259d4E", "Command Error"},  // 9 characters, "4" at 7
      {"\x1B*s259dN", "None"},            // 8 characters ending in "N"
      {"\x1B*s259d7E", "Unknown Error  "},
      {"\x1B*s259dE", "Unknown Error  "},  // 8 characters, the terminator at 7
      {"\x1B*s259E", "Unknown Error  "},   // 7: too short to reach position 7
      {"", "Unknown Error  "},
      {"\x1B*s259d12E", "Hardware Failure"},  // exactly 10: its NUL is at 10
      {"\x1B*s259d1234E", "Paper Jam"},
      {"\x1B*s259d1235E", "Hardware Failure"},
  };
  for (const Case& c : cases) {
    const std::string reply = c.reply;
    // The escape character is left out to keep the trace readable; substr(1) would throw on an
    // empty reply.
    SCOPED_TRACE("reply of " + std::to_string(reply.size()) + " characters: " + (reply.empty() ? "" : reply.substr(1)));
    EXPECT_EQ(StringOf(instance, driver::ErrorStringIdForReply(c.reply)), c.shown);
  }
}

}  // namespace
