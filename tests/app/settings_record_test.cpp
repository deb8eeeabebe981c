/*
 * Checks the 64-digit text that holds the driver's settings against the record the tools work
 * with. The first tests need no driver: they encode and decode records, name what is wrong with
 * one, and look modes up by name. The last group loads the driver on an emulated scanner, gives it
 * the same text as DecodeConfiguration, and saves it back to compare the two results. Driver,
 * platform and session are set up afresh for a test in that group, but its cases share them.
 */
#include "app/record/settings_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <sstream>

#include "app/devices/driver_host.h"
#include "app/devices/emulator_device.h"
#include "host/session/host_session.h"
#include "win16/platform.h"

namespace app {
namespace {

// Two digits make a byte, and the low byte of a word comes first: the leading 0030 is signature
// 0x3000, the next 6400 is revision 100, and the closing 6F08 and E40D are right 2159 and bottom
// 3556.
const std::string kDefaults = "003064000000010000006400640000000000000000000000000000006F08E40D";

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST(SettingsRecord, DefaultsEncodeAsTheDriverWritesThem) {
  EXPECT_EQ(EncodeConfiguration(DefaultSettingsRecord()), kDefaults);
  EXPECT_EQ(DecodeConfiguration(kDefaults), DefaultSettingsRecord());
}

TEST(SettingsRecord, LowerCaseLettersAreNoDigits) {
  // "a" to "f" are 42 to 47: right in the first place of a pair, 32 too many in the second.
  const SettingsRecord r = DecodeConfiguration(Lower(kDefaults));
  SettingsRecord expected = DefaultSettingsRecord();
  // The f counts as 47, so the low byte is 6 * 16 + 47 = 143; with 0x08 as the high byte that
  // makes 0x088F = 2191.
  expected.right = 2191;    // "6f08": 0x8F, 0x08
  // In the first place the excess drops out of the byte: e gives 46 * 16 = 736, which leaves 0xE0.
  // In the second pair d counts as 45, or 0x2D.
  expected.bottom = 11748;  // "e40d": 0xE4, 0x2D
  EXPECT_EQ(r, expected);
  EXPECT_TRUE(IsValidRecord(r));
}

TEST(SettingsRecord, TheProblemOfAnInvalidRecordIsNamed) {
  SettingsRecord r = DefaultSettingsRecord();
  EXPECT_EQ(RecordProblem(r), "");
  r.revision = 99;
  EXPECT_EQ(RecordProblem(r), "revision 99, not 100");
  // The revision is still 99 here, so this also fixes the order: the signature is named before the
  // revision.
  r.signature = 0;
  EXPECT_EQ(RecordProblem(r), "signature 0x0000, not 0x3000");
}

TEST(SettingsRecord, ModeNamesMatchTheModes) {
  for (const ModeName& m : kModeNames) {
    SCOPED_TRACE(m.option);
    EXPECT_EQ(FindMode(m.option)->mode, m.mode);
    EXPECT_STREQ(ModeOptionName(m.mode), m.option);
    EXPECT_EQ(m.bitsPerPixel, m.mode == 5 ? 8 : 1);
  }
  // The lookup is case-sensitive, and a name it does not know gives an empty optional.
  EXPECT_FALSE(FindMode("Gray").has_value());
}

// The same text must give the same settings on every path: the tools read --config, --preset and
// `config --show` with DecodeConfiguration, the loaded module with SCANNERRESTORECONFIG.
class ConfigurationTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    host::ResetSession();
    DeviceChoice device;
    device.backend = std::make_shared<EmulatorDevice>(std::make_shared<scanner::Emulator>());
    driver = std::make_unique<DriverHost>(device, err);
  }
  void TearDown() override {
    driver.reset();
    win16::ResetPlatform();
    host::ResetSession();
  }

  std::ostringstream err;
  std::unique_ptr<DriverHost> driver;
};

TEST_F(ConfigurationTextTest, TheToolsDecodeEveryTextAsTheDriverDoes) {
  struct Case {
    const char* name;
    std::string text;
    bool valid;
  };
  // In the last case the a makes the low byte 42 * 16 = 672, cut to 0xA0, so the signature reads
  // 0x30A0 and the record is invalid.
  const Case cases[] = {
      {"upper case", kDefaults, true},
      {"lower case", Lower(kDefaults), true},
      {"mixed case", "003064000000010000006400640000000000000000000000000000006f08E40d", true},
      {"non-digits after the frame", "00306400" + std::string("GZgz!~ -+.:;{}[]()?@^_|") + std::string(33, 'x'), true},
      {"bytes from 128 up", "00306400" + std::string(56, '\xE9'), true},
      {"short: NULs stand for the missing digits", "0030640000000100", true},
      {"longer: the first 64 count", kDefaults + "FFFF", true},
      {"cut in the signature", "003", false},
      {"empty", "", false},
      {"all zero, as a freshly loaded module saves", std::string(64, '0'), false},
      {"revision 99", "003063" + kDefaults.substr(6), false},
      {"a letter where the signature has a digit", "a030" + kDefaults.substr(4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SettingsRecord tools = DecodeConfiguration(c.text);
    EXPECT_EQ(IsValidRecord(tools), c.valid);
    driver->RestoreConfiguration(c.text);
    // The module's settings are read back by saving them as text, so this comparison passes
    // through its encoder as well.
    const SettingsRecord module = DecodeConfiguration(driver->CurrentConfiguration());
    // The module validates at once: an invalid record becomes its defaults.
    EXPECT_EQ(module, c.valid ? tools : DefaultSettingsRecord());
  }
}

}  // namespace
}  // namespace app
