#include "app/settings_record.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(SettingsRecord, DefaultsEncodeAsTheDriverWritesThem) {
  EXPECT_EQ(EncodeConfiguration(DefaultSettingsRecord()),
            "003064000000010000006400640000000000000000000000000000006F08E40D");
}

TEST(SettingsRecord, DecodesEitherCaseAndRefusesAnythingElse) {
  SettingsRecord r = DefaultSettingsRecord();
  r.brightness = -20;
  r.bottom = 600;
  const std::string text = EncodeConfiguration(r);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const std::string& t : {text, lower}) {
    const std::optional<SettingsRecord> back = DecodeConfiguration(t);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->brightness, -20);
    EXPECT_EQ(back->bottom, 600);
  }
  EXPECT_FALSE(DecodeConfiguration(text.substr(1)).has_value());
  EXPECT_FALSE(DecodeConfiguration(text + "0").has_value());
  EXPECT_FALSE(DecodeConfiguration(std::string(63, '0') + "x").has_value());
}

TEST(SettingsRecord, ModeNamesMatchTheModes) {
  for (const ModeName& m : kModeNames) {
    SCOPED_TRACE(m.option);
    EXPECT_EQ(FindMode(m.option)->mode, m.mode);
    EXPECT_STREQ(ModeOptionName(m.mode), m.option);
    EXPECT_EQ(m.bitsPerPixel, m.mode == 5 ? 8 : 1);
  }
  EXPECT_FALSE(FindMode("Gray").has_value());
}

}  // namespace
}  // namespace app
