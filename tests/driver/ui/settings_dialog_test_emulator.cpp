// The dialogs against the software scanner: limits, settings and the scan road end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/devices/emulator_device.h"
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/settings_dialog_fixture.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"

namespace {

using driver::CurrentSettings;
using driver::kClearErrorButton;
using driver::kCurrentErrorText;
using driver::kDateCodeText;
using driver::kModelText;
using driver::kResolutionBar;
using driver::kScanModeCombo;
using win16::Click;
using win16::Expect;

// Puts an emulated scanner behind the dialogs. A test fills in the options and calls UseEmulator
// before it opens a dialog, and the member keeps the device reachable for checks after the dialog
// has closed.
class EmulatorDialogTest : public fakes::DialogTest {
 protected:
  void UseEmulator(const scanner::EmulatorOptions& options = {}) {
    emulator = app::EmulatorDevice::MapAs("_DIRUV", options);
  }
  std::shared_ptr<app::EmulatorDevice> emulator;
};

TEST_F(EmulatorDialogTest, TheScannersRangesBindAndAScanFromTheDialogDeliversItsImage) {
  scanner::EmulatorOptions options;
  options.resolutionRange = {12, 400};
  UseEmulator(options);

  LONG height = 0;
  std::vector<INT16> reads;
  driver::ScanSettings atScan{};
  // Runs while RunSettings is still active, so the captured locals are alive. The settings are
  // copied here because the checks below concern their state at the moment of the scan.
  host->onScan = [&](HWND dialog, FARADDR) -> INT16 {
    atScan = CurrentSettings();
    // The host's scan loop: start, read in slices, end.
    driver::ScanImageDescriptor info{};
    if (SCANNERSTART(dialog, &info) != 1) return 0;
    height = info.height;
    // Both factors are widened before they are multiplied, so the product is not limited to the
    // range of LONG.
    std::vector<BYTE> image(static_cast<std::size_t>(info.bytesPerLine) * static_cast<std::size_t>(height));
    // With 200 lines this makes twelve reads of 16 and a last one of 8, each written where the one
    // before ended.
    for (LONG line = 0; line < height; line += 16) {
      const INT16 lines = static_cast<INT16>(std::min<LONG>(16, height - line));
      reads.push_back(SCANNERREAD(image.data() + line * info.bytesPerLine, lines));
    }
    SCANNEREXIT();
    return 0;
  };

  EXPECT_EQ(
      RunSettings({Expect([] {
                     // The limits come from the emulator's options, which shows that binding took
                     // over the scanner's range.
                     EXPECT_EQ(driver::Control(driver::kResolutionControl).minimum, 12);
                     EXPECT_EQ(driver::Control(driver::kResolutionControl).maximum, 400);
                   }),
                   win16::Pick(kScanModeCombo, 5), win16::Scroll(kResolutionBar, SB_THUMBPOSITION, 200), Expect([&] {
                     host->pageSelection = {0, 0, 254, 254};
                   }),  // the user draws one inch
                   Click(IDOK)}),
      1);
  // No message is expected; if one appeared, its text is reported as the failure.
  for (const auto& box : win16::MessageBoxLog()) ADD_FAILURE() << "message: " << box.text;
  EXPECT_EQ(atScan.mode, 5);
  EXPECT_EQ(atScan.bitsPerPixel, 8);
  EXPECT_EQ(atScan.resolution, 200);
  EXPECT_EQ(height, 200) << "one inch at 200 dpi and 100 %";
  // Stops the test here, since the loop below would pass without checking anything if no read had
  // happened.
  ASSERT_FALSE(reads.empty());
  for (INT16 r : reads) EXPECT_GT(r, 0);
  EXPECT_EQ(driver::State().channel.handle, 0) << "the scan's end closes the channel";
}

TEST_F(EmulatorDialogTest, TheHardwareInformationShowsWhatTheScannerSays) {
  scanner::EmulatorOptions options;
  options.model = "9195A";
  options.dateCode = "3215";
  UseEmulator(options);
  driver::SetupRequest request{};
  std::strcpy(request.modelName, "DODE DOZ300u");
  request.showDialog = 1;
  // The dialog procedure expects a far address in lParam, so the request is registered as a
  // segment first. It must stay alive until Run returns.
  const WORD selector = win16::RegisterSegment(&request, sizeof request);
  const INT16 result = Run(
      driver::kHardwareInfoDialogId, &SCANNERSETUPDLGPROC, static_cast<LPARAM>(win16::FarAddressOf(selector, &request)),
      {Expect([] {
         EXPECT_EQ(fakes::Text(kModelText), "9195A");
         // The code's first two digits, 32, are shown as the year 1992 and the last two as the
         // week.
         EXPECT_EQ(fakes::Text(kDateCodeText), "1992, Week #15");
         EXPECT_EQ(fakes::Text(kCurrentErrorText), "None");
       }),
       Click(kClearErrorButton), Expect([] { EXPECT_EQ(fakes::Text(kCurrentErrorText), "None"); }), Click(IDOK)});
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(win16::MessageBoxLog().empty());
  // The dialog has to give back each handle it opened on the device.
  EXPECT_EQ(emulator->openHandles(), 0);
}

}  // namespace
