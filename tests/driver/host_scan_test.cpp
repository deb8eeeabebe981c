// The host's scan loop against the real driver and the in-process emulator: the image the host
// writes has exactly the size the scanner sends, in every mode and depth.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/devices/emulator_device.h"
#include "driver/library.h"
#include "driver/settings/scan_settings.h"
#include "host/modules/host_library.h"
#include "host/session/geometry.h"
#include "host/session/host_session.h"
#include "tests/fakes/image_reader.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/platform.h"
#include "win16/user/message_box.h"
#include "win16/user/window_manager.h"

namespace {

using app::EmulatorDevice;

// Each test calls Load itself, because the emulator's options differ from test to test; until then
// `instance` is 0 and no driver is loaded. The fixture keeps its own share of the emulator so that
// a test can look at the scanner's state while the driver talks to it through the mapped device.
class DriverScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    host::ResetSession();
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and `dir` takes the finished name from its return value.
    std::string pattern = (std::filesystem::temp_directory_path() / "dozscan-driver-XXXXXX").string();
    dir = ::mkdtemp(pattern.data());
  }
  void TearDown() override {
    // The library goes before the platform and the session it was loaded into are reset. A pass
    // that never reached Load has nothing to free.
    if (instance != 0) FreeLibrary(instance);
    win16::ResetPlatform();
    host::ResetSession();
    std::filesystem::remove_all(dir);
  }

  void Load(scanner::EmulatorOptions options) {
    emulator = std::make_shared<scanner::Emulator>(std::move(options));
    // The device wraps the same emulator object the fixture holds, so what a test reads from
    // `emulator` is what the driver has just caused.
    win16::MapDeviceToBackend("_DIRUV", std::make_shared<EmulatorDevice>(emulator));
    driver::RegisterDriverModule();
    host::RegisterHostModules();
    instance = LoadLibrary("DRIVER");
    ASSERT_GE(instance, HINSTANCE_ERROR);
    host::Session().driver = instance;
  }

  std::filesystem::path dir;
  std::shared_ptr<scanner::Emulator> emulator;
  HINSTANCE instance = 0;
};

TEST_F(DriverScanTest, TheImageHasTheSizeTheScannerSends) {
  struct Case {
    const char* name;
    const char* model;
    INT16 mode;
    INT16 resolution;
    INT16 scale;
    // In tenths of a millimetre, 254 to the inch: 2159 by 3556 is 8.5 by 14 inches.
    host::PageRect rect;
    // Serves twice: as the depth put into the driver's settings and as the depth expected in the
    // PNG. It is therefore 8 for the 4-bit case, whose samples arrive widened.
    int bits;
  } cases[] = {
      {"line art, whole page", "9195A", 0, 100, 100, {0, 0, 2159, 3556}, 1},
      {"halftone, odd window", "9195A", 3, 75, 100, {113, 57, 1287, 999}, 1},
      {"8-bit gray", "9195A", 5, 150, 100, {100, 100, 1100, 700}, 8},
      {"4-bit gray widened", "9190", 5, 100, 50, {0, 0, 1001, 801}, 8},
      {"scaled", "9195A", 5, 50, 250, {0, 0, 733, 501}, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts with a new folder, session and driver load. The framework has already run
    // SetUp before the first case and runs TearDown after the last, so the pair here is called in
    // reverse order.
    TearDown();
    SetUp();
    scanner::EmulatorOptions options;
    options.model = c.model;
    Load(options);
    driver::ScanSettings& settings = driver::CurrentSettings();
    // Assigned through the reference, so the driver's own record changes and the far addresses
    // taken below point at these values.
    settings = driver::ScanSettings{0x3000, 100, 0, INT16(c.bits), c.mode,     c.scale,      c.resolution, 0, 0,
                                    0,      0,   0, c.rect.left,   c.rect.top, c.rect.right, c.rect.bottom};
    host::Session().selection = c.rect;
    const std::string path = (dir / "scan.png").string();
    host::Session().scanTarget = host::ScanTarget{path, host::ImageFormat::kPng};
    scanner::ScanGeometry sent;
    // The geometry has to be caught while the scan runs, since the scanner is no longer scanning
    // when HOSTSCAN returns. `sent` is a local of this pass, captured by reference.
    host::Session().progress = [&](double) {
      if (emulator->Scanning()) sent = emulator->Geometry();
    };
    // What HOSTCREATEPAGE would get from the settings dialog: addresses into the driver's settings.
    const WORD data = win16::DataSegmentOf(instance);
    host::PageWindowParams params{};
    params.rectangle = win16::FarAddressOf(data, &settings.left);
    params.resolution = win16::FarAddressOf(data, &settings.resolution);
    params.scale = win16::FarAddressOf(data, &settings.scale);
    params.bitsPerPixel = win16::FarAddressOf(data, &settings.bitsPerPixel);
    params.pageIndex = win16::FarAddressOf(data, &settings.pageIndex);
    // The parameter block needs a segment of its own, because the session refers to it by far
    // address too. It must stay registered until the scan is over.
    const WORD block = win16::RegisterSegment(&params, sizeof params);
    host::Session().page.params = win16::FarAddressOf(block, &params);

    ASSERT_EQ(host::HOSTSCAN(0, 0), host::kScanWritten) << host::Session().lastScan->reason;
    EXPECT_TRUE(win16::MessageBoxLog().empty());
    const host::PageRect pixels = host::RectToPixels(c.rect, c.resolution, c.scale);
    const fakes::ReadImage image = fakes::ReadPng(path);
    EXPECT_EQ(image.width, pixels.right - pixels.left);
    EXPECT_EQ(image.height, pixels.bottom - pixels.top);
    EXPECT_EQ(image.width, sent.pixelsPerLine) << "host and scanner agree on the line";
    EXPECT_EQ(image.height, sent.lines);
    EXPECT_EQ(image.bitsPerSample, c.bits);
    // PNG stores density in whole pixels per metre, hence the tolerance: the scaled case asks for
    // 50 x 250 / 100 = 125 dpi, or 4921.26 per metre, and 4921 reads back as about 124.99.
    EXPECT_NEAR(image.dpi, c.resolution * c.scale / 100.0, 0.05);
    if (std::string(c.model) == "9190") {
      // The brightest sample, 15, becomes 240. Stretching to the full range would give 255, which
      // leaves 15 and fails here.
      for (std::uint8_t v : image.gray) ASSERT_EQ(v % 16, 0) << "4-bit samples widened to 16 x v";
    }
    EXPECT_FALSE(emulator->Scanning()) << "SCANNEREXIT reset the scanner";
    win16::UnregisterSegment(block);
  }
}

TEST_F(DriverScanTest, ThePrescanCoversTheWholePageWhateverTheUserSelected) {
  Load(scanner::EmulatorOptions{});
  driver::ScanSettings& settings = driver::CurrentSettings();
  // The prescan values the settings dialog puts in place.
  settings = driver::ScanSettings{0x3000, 100, 0, 1, 0, 100, 50, 0, 0, 0, 0, 0, 0, 0, 2159, 3556};
  const WORD data = win16::DataSegmentOf(instance);
  host::PageWindowParams params{};
  params.pageWidth = 2159;
  params.pageHeight = 3556;
  params.rectangle = win16::FarAddressOf(data, &settings.left);
  params.resolution = win16::FarAddressOf(data, &settings.resolution);
  params.scale = win16::FarAddressOf(data, &settings.scale);
  const WORD block = win16::RegisterSegment(&params, sizeof params);
  host::Session().page.params = win16::FarAddressOf(block, &params);
  // Deliberately much smaller than the page: a prescan limited to it would be about 98 pixels
  // wide, 500 x 50 / 254.
  const host::PageRect user{100, 100, 600, 400};
  host::Session().selection = user;

  ASSERT_EQ(host::HOSTPRESCAN(0), host::kScanWritten) << host::Session().lastPrescan->reason;
  const host::PreviewImage& preview = *host::Session().preview;
  // 2159 x 50 / 254 = 425 and 3556 x 50 / 254 = 700, the whole page at 50 dpi.
  EXPECT_EQ(preview.width, 425);
  EXPECT_EQ(preview.height, 700);
  EXPECT_DOUBLE_EQ(preview.dpi, 50);
  ASSERT_TRUE(host::Session().selection.has_value());
  EXPECT_EQ(host::Session().selection->right, 600) << "the user's selection comes back";
  win16::UnregisterSegment(block);
}

TEST_F(DriverScanTest, AShortLineAbortsAndLeavesNoFile) {
  scanner::EmulatorOptions options;
  options.faults.shortLine = 40;
  Load(options);
  driver::ScanSettings& settings = driver::CurrentSettings();
  settings = driver::ScanSettings{0x3000, 100, 0, 8, 5, 100, 100, 0, 0, 0, 0, 0, 0, 0, 1000, 1000};
  host::Session().selection = host::PageRect{0, 0, 1000, 1000};
  const std::string path = (dir / "scan.png").string();
  host::Session().scanTarget = host::ScanTarget{path, host::ImageFormat::kPng};
  EXPECT_EQ(host::HOSTSCAN(0, 0), host::kScanAborted);
  // Fatal, because back() on an empty log is undefined.
  ASSERT_FALSE(win16::MessageBoxLog().empty());
  EXPECT_EQ(win16::MessageBoxLog().back().text, "Error reading Image data.");
  EXPECT_FALSE(std::filesystem::exists(path));
  // SetUp made the folder for this test alone, so a leftover under any name shows up, not just one
  // at `path`.
  EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no temporary file either";
}

}  // namespace
