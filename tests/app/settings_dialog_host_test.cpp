// The host's default processing inside the driver's own settings dialog: the page-size combo box
// and the Parameters group change what the driver then scans.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "app/devices/driver_host.h"
#include "app/devices/emulator_device.h"
#include "app/record/settings_record.h"
#include "app/session/dialog_script.h"
#include "driver/abi.h"
#include "host/session/host_session.h"
#include "tests/fakes/image_reader.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/platform.h"
#include "win16/user/user.h"

namespace app {
namespace {

// The tests drive the driver's own settings dialog with a script. Pressing OK makes the driver
// scan, and the image goes to the file that Output named, so Output has to come before
// RunSettingsDialog in a test that reads an image.
class SettingsDialogHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    host::ResetSession();
    std::string pattern = (std::filesystem::temp_directory_path() / "dozscan-dialog-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the writable string and not a constant.
    dir = ::mkdtemp(pattern.data());
    host::Session().store = std::make_shared<host::SettingsStore>((dir / "settings.json").string());
    DeviceChoice device;
    device.backend = std::make_shared<EmulatorDevice>(std::make_shared<scanner::Emulator>());
    driver = std::make_unique<DriverHost>(device, err);
    // The dialog gets a 16:16 far address for its result, so resultWord needs a selector of its
    // own, sized to just that word.
    selector = win16::RegisterSegment(&resultWord, sizeof resultWord);
  }
  void TearDown() override {
    // The driver goes first, while the platform and session it was loaded into still exist.
    driver.reset();
    win16::ResetPlatform();
    host::ResetSession();
    std::filesystem::remove_all(dir);
  }

  INT16 RunSettingsDialog(std::vector<DialogScript::Step> steps) {
    DialogScript script(driver::kSettingsDialogId, std::move(steps));
    // The script is the input source for this scope only, and is declared first so that it
    // outlives the registration.
    win16::ScopedInputSource input(&script);
    // The call is modal and returns once a step has closed the dialog, which is why the scripts
    // end in a click on IDOK or IDCANCEL. The outcome arrives in resultWord through the far
    // address in the last argument.
    return DialogBoxParam(driver->Instance(), driver::kSettingsDialogId, 0,
                          driver->EntryAs<DLGPROC>("SCANNERSETTINGDLGPROC"),
                          static_cast<LPARAM>(win16::FarAddressOf(selector, &resultWord)));
  }
  static std::string Text(HWND dialog, INT16 id) {
    char buffer[128] = {};
    GetDlgItemText(dialog, id, buffer, sizeof buffer);
    return buffer;
  }
  std::string Output(const char* name) {
    std::string path = (dir / name).string();
    host::Session().scanTarget = host::ScanTarget{path, host::ImageFormat::kPng};
    return path;
  }

  std::filesystem::path dir;
  std::ostringstream err;
  std::unique_ptr<DriverHost> driver;
  INT16 resultWord = 0;
  WORD selector = 0;
};

TEST_F(SettingsDialogHostTest, APickedPageSizeIsWhatGetsScanned) {
  const std::string path = Output("letter.png");
  std::string sizeText;
  // The readout is fetched between the pick and OK, while the dialog still exists.
  RunSettingsDialog({
      win16::Pick(driver::kPageSizeCombo, 2),
      [&](HWND dialog) { sizeText = Text(dialog, driver::kImageSizeText); },
      win16::Click(IDOK),
  });
  // At one bit per pixel 826 pixels fill 104 bytes, already a multiple of 4, and 104 * 1098 =
  // 114192.
  EXPECT_EQ(sizeText, "826 x 1098 pixels, 114192 bytes");
  EXPECT_EQ(resultWord, 1);
  const fakes::ReadImage image = fakes::ReadPng(path);
  EXPECT_EQ(image.width, 826);
  EXPECT_EQ(image.height, 1098);
  const SettingsRecord saved = DecodeConfiguration(driver->CurrentConfiguration());
  EXPECT_EQ(saved.pageIndex, 2) << "the driver's settings carry the page format";
}

TEST_F(SettingsDialogHostTest, AParameterSetSavedInTheDialogIsRestoredInTheNextOne) {
  host::Session().askParameterSetName = [] { return std::optional<std::string>("executive"); };
  // The dialog is cancelled after saving, so the set must reach the store at the click on the save
  // button, not at OK.
  RunSettingsDialog(
      {win16::Pick(driver::kPageSizeCombo, 1), win16::Click(driver::kSaveParametersButton), win16::Click(IDCANCEL)});
  const std::optional<std::string> stored = host::Session().store->ReadParameterSet("executive");
  ASSERT_TRUE(stored.has_value());
  const SettingsRecord record = DecodeConfiguration(*stored);
  // The unit is a tenth of a millimetre: at the default 100 dpi 184.0 mm is 724 pixels and 266.0
  // mm is 1047 lines, the size checked at the end.
  EXPECT_EQ(record.right, 1840);
  EXPECT_EQ(record.bottom, 2660);

  // Back to the whole page, then the stored set from the parameter combo box.
  SettingsRecord whole = DefaultSettingsRecord();
  driver->RestoreConfiguration(EncodeConfiguration(whole));
  const std::string path = Output("executive.png");
  RunSettingsDialog({win16::Pick(driver::kParametersCombo, 0), win16::Click(IDOK)});
  const fakes::ReadImage image = fakes::ReadPng(path);
  EXPECT_EQ(image.width, 724);
  EXPECT_EQ(image.height, 1047);
}

// The readout under the settings must tell what Scan then makes, after whatever changed last: a
// value typed into an edit field and left, a mode, a check box, a scroll bar.
TEST_F(SettingsDialogHostTest, TheImageSizeReadoutIsWhatTheNextScanMakes) {
  // No expected size is listed, because the readout is compared with the image that the same
  // dialog run goes on to make.
  struct Case {
    const char* name;
    std::vector<DialogScript::Step> change;
    int bitsPerPixel;
  };
  const std::vector<Case> cases = {
      {"scale typed and left", {win16::Type(driver::kScaleEdit, "10"), win16::Focus(driver::kResolutionEdit)}, 1},
      {"resolution typed and left", {win16::Type(driver::kResolutionEdit, "50"), win16::Focus(driver::kScaleEdit)}, 1},
      {"grayscale after a typed scale",
       {win16::Type(driver::kScaleEdit, "30"), win16::Focus(driver::kResolutionEdit),
        win16::Pick(driver::kScanModeCombo, 5)},
       8},
      {"a check box after a typed scale",
       {win16::Type(driver::kScaleEdit, "40"), win16::Click(driver::kInverseCheckBox)},
       1},
      {"a typed scale, then the resolution bar",
       {win16::Type(driver::kScaleEdit, "20"), win16::Focus(driver::kResolutionEdit),
        win16::Scroll(driver::kResolutionBar, SB_PAGEDOWN)},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one driver, so without this a change made in one would carry over into the
    // next.
    driver->RestoreConfiguration(EncodeConfiguration(DefaultSettingsRecord()));
    const std::string path = Output("readout.png");
    std::string sizeText;
    std::vector<DialogScript::Step> steps = c.change;
    steps.push_back([&](HWND dialog) { sizeText = Text(dialog, driver::kImageSizeText); });
    steps.push_back(win16::Click(IDOK));
    RunSettingsDialog(steps);
    const fakes::ReadImage image = fakes::ReadPng(path);
    // Bytes of a line, rounded up to a whole byte and then to a multiple of 4: 85 pixels take 11
    // and then 12 bytes at 1 bit, 85 and then 88 at 8 bits.
    const long line = ((long(image.width) * c.bitsPerPixel + 7) / 8 + 3) / 4 * 4;
    EXPECT_EQ(sizeText, std::to_string(image.width) + " x " + std::to_string(image.height) + " pixels, " +
                            std::to_string(line * image.height) + " bytes");
    // The path is reused, so a case whose scan wrote nothing must not find the previous image.
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace app
