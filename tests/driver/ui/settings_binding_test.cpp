/*
 * Checks the copy between the settings record and the control values in both directions.
 * SettingsToControls first replaces an invalid record by the defaults, while ControlsToSettings
 * copies what the controls hold without checking it. The mode is translated on the way, since the
 * record keeps a number and the control a string id.
 */
#include "driver/ui/settings_binding.h"

#include <gtest/gtest.h>

#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "tests/fakes/driver_fixture.h"

namespace {

using driver::Control;
using driver::CurrentSettings;
using fakes::DriverTest;

TEST_F(DriverTest, SettingsToControlsPutsTheDefaultsInPlaceOfAnInvalidRecord) {
  // The fixture starts with a zeroed record, which counts as invalid. The rest of the test depends
  // on that.
  ASSERT_EQ(CurrentSettings(), driver::ScanSettings{});
  Control(driver::kScaleControl).position = 33;
  driver::SettingsToControls();
  EXPECT_EQ(CurrentSettings(), driver::DefaultSettings);
  EXPECT_EQ(Control(driver::kModeControl).value, driver::kStringLineArt);
  EXPECT_EQ(Control(driver::kScaleControl).value, 100);
  EXPECT_EQ(Control(driver::kResolutionControl).value, 100);
  EXPECT_EQ(Control(driver::kScaleControl).position, 33) << "positions are not touched";
}

TEST_F(DriverTest, SettingsRoundTripThroughTheDescriptorsFieldByField) {
  driver::ScanSettings s = driver::DefaultSettings;
  s.mode = 3;
  s.scale = 250;
  s.resolution = 75;
  s.brightness = -40;
  s.contrast = 60;
  s.autoBackground = 1;
  s.inverse = 0;
  s.mirror = 1;
  CurrentSettings() = s;
  driver::SettingsToControls();
  // Mode 3 in the record becomes this string id, and the way back must turn it into 3 again.
  EXPECT_EQ(Control(driver::kModeControl).value, driver::kStringHalftone4x4Bayer);
  EXPECT_EQ(Control(driver::kScaleControl).value, 250);
  EXPECT_EQ(Control(driver::kResolutionControl).value, 75);
  EXPECT_EQ(Control(driver::kBrightnessControl).value, -40);
  EXPECT_EQ(Control(driver::kContrastControl).value, 60);
  EXPECT_EQ(Control(driver::kAutoBackgroundControl).value, 1);
  EXPECT_EQ(Control(driver::kInverseControl).value, 0);
  EXPECT_EQ(Control(driver::kMirrorControl).value, 1);

  // With the record reset, the final comparison can only succeed through values read back from the
  // controls.
  CurrentSettings() = driver::DefaultSettings;
  driver::ControlsToSettings();
  EXPECT_EQ(CurrentSettings(), s);
}

TEST_F(DriverTest, ControlsToSettingsTakesValuesUncheckedAndLeavesUnboundFields) {
  driver::ScanSettings s{};
  s.bitsPerPixel = 4;
  s.pageIndex = 2;
  s.left = 17;
  CurrentSettings() = s;
  // The grayscale string id comes back as mode 5.
  Control(driver::kModeControl).value = driver::kStringGrayscale;
  Control(driver::kScaleControl).value = 9999;
  driver::ControlsToSettings();
  EXPECT_EQ(CurrentSettings().mode, 5);
  EXPECT_EQ(CurrentSettings().scale, 9999) << "no validation, no clamping";
  EXPECT_EQ(CurrentSettings().bitsPerPixel, 4);
  EXPECT_EQ(CurrentSettings().pageIndex, 2);
  EXPECT_EQ(CurrentSettings().left, 17);
  EXPECT_EQ(CurrentSettings().signature, 0) << "the record is not validated";
}

}  // namespace
