/*
 * Drives SCANNERSAVECONFIG and SCANNERRESTORECONFIG, which turn the 32-byte settings record into
 * 64 hex digits and back, and checks what else each call touches. A save from the fixed set or
 * from the controls also puts those values in force before they are compared. A restore goes from
 * text to record to validation, and also reaches the host's page window, the control descriptors
 * and the scanner. The tests set CurrentSettings and the fixture's host before a call and inspect
 * both afterwards; those that need live controls make the call from a step of the running dialog.
 */
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstring>
#include <string>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/settings_dialog_fixture.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"

namespace {

using driver::CurrentSettings;
using driver::DefaultSettings;
using driver::kAutoBackgroundCheckBox;
using driver::kMirrorCheckBox;
using driver::kResolutionBar;
using driver::kResolutionEdit;
using driver::kScaleEdit;
using driver::kScanModeCombo;
using driver::ScanSettings;
using win16::Click;
using win16::Expect;

// Each byte takes two digits and each 16-bit field has its low byte first. The text opens with
// 0030, signature 0x3000, and 6400, revision 100; it closes with 6F08 and E40D, so right is 0x086F
// = 2159 and bottom is 0x0DE4 = 3556.
constexpr char kDefaultText[] = "003064000000010000006400640000000000000000000000000000006F08E40D";
// Differs from the default text only in the last field: 5802 is 0x0258, a bottom edge of 600.
constexpr char kSourceOneText[] = "003064000000010000006400640000000000000000000000000000006F085802";

class ConfigEntriesTest : public fakes::DialogTest {
 protected:
  // The '#' fill shows how far the entry writes: the NUL must land at index 64 and the fill must
  // survive at index 65. The entry must also return the caller's own buffer.
  std::string Save(INT16 keepCurrent, INT16 source) {
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(SCANNERSAVECONFIG(buffer, keepCurrent, source), buffer);
    EXPECT_EQ(buffer[64], '\0');
    EXPECT_EQ(buffer[65], '#') << "64 digits and a NUL, no more";
    return buffer;
  }

  // Passes a copy because the entry gets a writable buffer here; the text and its NUL must fit in
  // 80 bytes.
  void Restore(const char* text) {
    char copy[80];
    std::strcpy(copy, text);
    EXPECT_EQ(SCANNERRESTORECONFIG(copy), copy);
  }

  // Decodes without validating, so a test sees the record exactly as the text spells it, even one
  // that a restore would replace with the defaults.
  static ScanSettings Decoded(const char* text) {
    ScanSettings settings{};
    driver::DecodeHex(text, &settings, sizeof settings);
    return settings;
  }
};

TEST_F(ConfigEntriesTest, SaveFromTheFixedSetChangesTheSettingsInForce) {
  // A value the fixed set does not have, so the test fails if the save encodes the old record or
  // leaves it in force.
  CurrentSettings().resolution = 300;
  EXPECT_EQ(Save(0, 1), kSourceOneText);
  EXPECT_EQ(CurrentSettings(), Decoded(kSourceOneText));
  EXPECT_EQ(CurrentSettings().bottom, 600);
}

TEST_F(ConfigEntriesTest, SaveKeepingTheCurrentSettingsOrFromAnUnknownSourceEncodesThemAsTheyStand) {
  // Has to run before the record is filled below, because it relies on the zeros that a fresh load
  // leaves in it.
  EXPECT_EQ(Save(1, 0), std::string(64, '0')) << "right after the load";
  CurrentSettings() = DefaultSettings;
  CurrentSettings().resolution = 300;
  const ScanSettings before = CurrentSettings();
  for (INT16 source : {INT16{2}, INT16{-1}}) {
    SCOPED_TRACE(source);
    const std::string text = Save(0, source);
    EXPECT_EQ(Decoded(text.c_str()), before);
    EXPECT_EQ(CurrentSettings(), before);
  }
  // Neither way of saving may fetch the page selection, which would replace the rectangle in the
  // record.
  EXPECT_TRUE(host->CallsOf("HOSTGETRECT").empty());
}

TEST_F(ConfigEntriesTest, SaveFromTheControlsTakesTheScrolledResolutionAndThePageSelection) {
  std::string saved;
  // One line down takes the resolution from the default 100 to 101. The save runs while the dialog
  // is open, since source 0 takes its values from the live controls and the page window.
  RunSettings({win16::Scroll(kResolutionBar, SB_LINEDOWN), Expect([&] {
                 host->pageSelection = {10, 20, 1500, 2500};  // the user's selection in the page window
                 saved = Save(0, 0);
               }),
               Click(IDCANCEL)});
  const ScanSettings s = Decoded(saved.c_str());
  EXPECT_EQ(s.resolution, 101);
  EXPECT_EQ(s.left, 10);
  EXPECT_EQ(s.top, 20);
  EXPECT_EQ(s.right, 1500);
  EXPECT_EQ(s.bottom, 2500);
  // Compared after Cancel has closed the dialog: the save already put these values in force, and
  // cancelling does not take them back.
  EXPECT_EQ(CurrentSettings(), s);
}

TEST_F(ConfigEntriesTest, RestoringTheZeroTextGivesTheDefaults) {
  // All zeros means signature 0 and revision 0, so validation rejects the record and puts the
  // defaults in its place.
  Restore(std::string(64, '0').c_str());
  EXPECT_EQ(CurrentSettings(), DefaultSettings);
}

TEST_F(ConfigEntriesTest, RestoreGivesThePageWindowTheDecodedSelection) {
  struct Case {
    const char* name;
    std::string text;
    ScanSettings settings;  // in force afterwards
    std::array<INT16, 4> pageSelection;
  };
  std::string lower = kDefaultText;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ScanSettings fromLower = DefaultSettings;
  // A lower-case letter decodes as its code less 55, so 'f' is 102 - 55 = 0x2F. The pair "6f"
  // becomes 0x60 + 0x2F = 0x8F and right is 0x088F = 2191; "0d" becomes 0x2D and bottom is 0x2DE4
  // = 11748.
  fromLower.right = 2191;
  fromLower.bottom = 11748;
  // A wrong revision (0x0065): the page window has the decoded rectangle, the settings the defaults.
  const std::string wrongRevision =
      "003065000000010000006400640000000000000000000000"
      "0A000B000C000D00";
  const Case cases[] = {
      {"lower-case digits", lower, fromLower, {0, 0, 2191, 11748}},
      {"wrong revision", wrongRevision, DefaultSettings, {10, 11, 12, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forgets the calls of the previous case, so that the count of one below belongs to this
    // restore alone.
    host->ClearCalls();
    Restore(c.text.c_str());
    EXPECT_EQ(CurrentSettings(), c.settings);
    EXPECT_EQ(host->pageSelection, c.pageSelection);
    EXPECT_EQ(host->CallsOf("HOSTSETRECT").size(), 1u);
  }
}

TEST_F(ConfigEntriesTest, RestoreWhileTheDialogIsClosedStillBindsTheDescriptorsAndAsksTheScanner) {
  ScanSettings wanted = DefaultSettings;
  wanted.resolution = 200;
  wanted.mode = 5;
  // Room for two digits for each of the 32 bytes and the NUL.
  char text[65];
  driver::EncodeHex(&wanted, sizeof wanted, text);
  Restore(text);
  EXPECT_EQ(driver::Control(driver::kResolutionControl).value, 200);
  EXPECT_EQ(driver::Control(driver::kModeControl).value, driver::kStringGrayscale);
  ASSERT_FALSE(Commands().empty());
  EXPECT_EQ(Commands()[0], "E") << "the scanner is reset and its limits read";
  EXPECT_EQ(Commands().size(), 9u);
}

TEST_F(ConfigEntriesTest, RestoreWhileTheDialogIsClosedWarnsWithoutOwnerWhenTheDeviceIsMissing) {
  win16::MapDeviceToNothing("_DIRUV");
  Restore(kDefaultText);
  ASSERT_EQ(win16::MessageBoxLog().size(), 1u);
  EXPECT_EQ(win16::MessageBoxLog()[0].text, "DIRUV.SYS is not present!");
  // With no dialog open there is no window to own the box, so the owner must be 0.
  EXPECT_EQ(win16::MessageBoxLog()[0].owner, 0);
}

TEST_F(ConfigEntriesTest, RestoreRebindsAnOpenDialog) {
  // Each field set here differs from its default, so a control that was not bound again would
  // still show the old value.
  ScanSettings wanted = DefaultSettings;
  wanted.resolution = 200;
  wanted.scale = 300;
  wanted.mode = 5;
  wanted.mirror = 1;
  char text[65];
  driver::EncodeHex(&wanted, sizeof wanted, text);
  RunSettings({Expect([&] { Restore(text); }), Expect([&] {
                 EXPECT_EQ(fakes::Text(kResolutionEdit), "200");
                 EXPECT_EQ(fakes::BarPosition(kResolutionBar), 200);
                 EXPECT_EQ(fakes::Text(kScaleEdit), "300");
                 // The list position equals the mode number, so mode 5 is the sixth and last
                 // entry.
                 EXPECT_EQ(SendDlgItemMessage(fakes::Dialog(), kScanModeCombo, CB_GETCURSEL, 0, LPARAM{0}), 5);
                 EXPECT_EQ(IsDlgButtonChecked(fakes::Dialog(), kMirrorCheckBox), 1u);
                 EXPECT_FALSE(fakes::Enabled(kAutoBackgroundCheckBox)) << "grayscale offers no auto background";
                 EXPECT_EQ(SendDlgItemMessage(fakes::Dialog(), kScanModeCombo, CB_GETCOUNT, 0, LPARAM{0}), 6)
                     << "the list is not filled again";
               }),
               Click(IDCANCEL)});
}

TEST_F(ConfigEntriesTest, AShortTextDecodesFromNulsAfterItsEndNotFromWhatFollowsIt) {
  // Signature and revision, then the text ends; the bytes behind its NUL must not be read.
  char buffer[80];
  // Were the fill read, each FF pair would decode as 0xFF and the fields would be -1 instead of
  // the value expected below.
  std::memset(buffer, 'F', sizeof buffer);
  std::memcpy(buffer, "00306400", 9);
  buffer[79] = '\0';
  EXPECT_EQ(SCANNERRESTORECONFIG(buffer), buffer);
  // A NUL pair decodes as 0xD0, and the record passes the validation with it.
  const INT16 fromNuls = static_cast<INT16>(0xD0D0);
  EXPECT_EQ(CurrentSettings().signature, driver::kSettingsSignature);
  EXPECT_EQ(CurrentSettings().pageIndex, fromNuls);
  EXPECT_EQ(CurrentSettings().mirror, fromNuls);
  EXPECT_EQ(CurrentSettings().bottom, fromNuls);
}

TEST_F(ConfigEntriesTest, AFullLengthTextDecodesExactlyAsItStands) {
  char buffer[80];
  // The entry must stop by count here: the fill runs on from index 64 to the end of the buffer,
  // and no NUL marks where the digits end.
  std::memset(buffer, 'F', sizeof buffer);  // no NUL after the 64 digits
  std::memcpy(buffer, kDefaultText, 64);    // NOLINT(bugprone-not-null-terminated-result): that is the case
  EXPECT_EQ(SCANNERRESTORECONFIG(buffer), buffer);
  EXPECT_EQ(CurrentSettings(), DefaultSettings);
}

}  // namespace
