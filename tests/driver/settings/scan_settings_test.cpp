/*
 * Checks the hex codec for the settings record, the table of scan modes and the validation of the
 * record in force. Encoding and decoding work on plain bytes and judge nothing; ValidateSettings
 * then looks at CurrentSettings and either keeps it or replaces it with the defaults. The codec
 * and table tests need no loaded driver, while those on DriverTest start from a fresh load with a
 * zeroed record.
 */
#include "driver/settings/scan_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/fakes/driver_fixture.h"

namespace {

using driver::DefaultSettings;
using driver::ScanSettings;
using fakes::DriverTest;

constexpr char kDefaultText[] = "003064000000010000006400640000000000000000000000000000006F08E40D";

// Works for up to 39 bytes, since the check after the NUL reads index 2 x count + 1 of an 80-byte
// buffer.
std::string Encode(const void* bytes, WORD count) {
  char text[80];
  std::memset(text, '#', sizeof text);
  driver::EncodeHex(bytes, count, text);
  EXPECT_EQ(text[2 * count], '\0');
  EXPECT_EQ(text[2 * count + 1], '#') << "the encoder writes exactly 2 x count digits and a NUL";
  return text;
}

ScanSettings Decode(const char* text) {
  ScanSettings settings{};
  driver::DecodeHex(text, &settings, sizeof settings);
  return settings;
}

TEST(ScanSettingsCodec, DefaultsEncodeToTheKnownTextAndBack) {
  EXPECT_EQ(Encode(&DefaultSettings, 32), kDefaultText);
  EXPECT_EQ(Decode(kDefaultText), DefaultSettings);
}

TEST(ScanSettingsCodec, LowerCaseDigitsDecodeByTheirCharacterCodes) {
  std::string lower = kDefaultText;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ScanSettings expected = DefaultSettings;
  expected.right = 2191;    // "6f08": 0x8F, 0x08
  expected.bottom = 11748;  // "e40d": 0xE4, 0x2D
  EXPECT_EQ(Decode(lower.c_str()), expected);
}

// Codes 65 to 127 lose 55 and the others lose 48, then the byte is the first result times 16 plus
// the second, cut to 8 bits. So 'G' gives 16, whose product 0x100 is cut to 0x00, and '\xFF' gives
// 255 - 48 = 0xCF.
TEST(ScanSettingsCodec, CharactersThatAreNotDigitsStillDecode) {
  struct Case {
    const char pair[3];
    BYTE expected;
  };
  const Case cases[] = {
      {{'\0', '\0', 0}, 0xD0},
      {{'e', '4', 0}, 0xE4},
      {{'6', 'f', 0}, 0x8F},
      {{'F', 'F', 0}, 0xFF},
      {{'0', '0', 0}, 0x00},
      {{'G', '0', 0}, 0x00},
      {{'\xC8', '0', 0}, 0x80},
      // Either side of the edges of the rule: 64 and 65, 127 and 128, and the last code.
      {{'0', '@', 0}, 0x10},
      {{'0', 'A', 0}, 0x0A},
      {{'0', '\x7F', 0}, 0x48},
      {{'0', '\x80', 0}, 0x50},
      {{'0', '\xFF', 0}, 0xCF},
  };
  for (const Case& c : cases) {
    // No case expects 0x55, so a byte the decoder failed to write is noticed.
    BYTE value = 0x55;
    driver::DecodeHex(c.pair, &value, 1);
    EXPECT_EQ(value, c.expected) << "pair " << static_cast<int>(c.pair[0]) << "," << static_cast<int>(c.pair[1]);
  }
}

TEST(ScanSettingsCodec, SevenBytesMakeFourteenDigits) {
  const BYTE record[7] = {0x00, 0x30, 0, 0, 0, 0, 0};
  EXPECT_EQ(Encode(record, 7), "00300000000000");
}

TEST(ScanSettingsLayout, ModeTableNamesAndDepths) {
  for (const auto& entry : driver::kScanModes) {
    // The name strings must be numbered in mode order without gaps, because the id is the mode
    // added to the first one.
    EXPECT_EQ(entry.nameStringId, entry.mode + driver::kStringLineArt);
    EXPECT_EQ(entry.bitsPerPixel, entry.mode == 5 ? 8 : 1);
  }
}

TEST_F(DriverTest, ZeroRecordOfAFreshLoadEncodesToZerosAndValidatesToDefaults) {
  // Depends on nothing having written the record since the load.
  EXPECT_EQ(Encode(&driver::CurrentSettings(), 32), std::string(64, '0'));
  driver::DecodeHex(std::string(64, '0').c_str(), &driver::CurrentSettings(), 32);
  driver::ValidateSettings();
  EXPECT_EQ(driver::CurrentSettings(), DefaultSettings);
}

TEST_F(DriverTest, ValidationReplacesTheWholeRecordOrNothing) {
  ScanSettings wrongRevision = DefaultSettings;
  // One below the expected 100, with a valid signature, so the revision alone causes the
  // replacement.
  wrongRevision.revision = 99;
  wrongRevision.left = 100;
  wrongRevision.right = 1000;
  driver::CurrentSettings() = wrongRevision;
  driver::ValidateSettings();
  EXPECT_EQ(driver::CurrentSettings(), DefaultSettings) << "rectangle included";

  ScanSettings odd = DefaultSettings;
  // Values far outside normal use, under a good signature and revision: they must come through
  // unchanged, so code that reads the record cannot count on validation for their range.
  odd.mode = 42;
  odd.scale = 9999;
  odd.left = -5;
  driver::CurrentSettings() = odd;
  driver::ValidateSettings();
  EXPECT_EQ(driver::CurrentSettings(), odd) << "only signature and revision are tested";
}

}  // namespace
