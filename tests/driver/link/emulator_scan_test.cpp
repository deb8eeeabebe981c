// Whole scans against the software scanner: in process behind the DOS layer, and over a real
// pseudo-terminal against the doz300u-emulator program.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/devices/emulator_device.h"
#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/user/message_box.h"

extern char** environ;

namespace {

struct ModeCase {
  const char* name;
  INT16 mode;
  INT16 autoBackground;
  const char* model;
};

class EmulatorScanTest : public fakes::DriverTest {
 protected:
  // Scans a window of the test chart with the current settings; the image lines that came from
  // the device are kept as the DOS layer traced them.
  void Scan(INT16 mode, INT16 autoBackground, INT16 resolution) {
    deviceLines.clear();
    read.clear();
    auto& s = driver::CurrentSettings();
    s = driver::DefaultSettings;
    s.mode = mode;
    s.autoBackground = autoBackground;
    s.resolution = resolution;
    host->resolutionForPixels = resolution;
    host->pageSelection = {100, 200, 600, 500};  // 5 × 3 cm
    win16::SetDeviceTrace([this](const win16::DeviceTraceEvent& e) {
      const WORD lineBytes = driver::State().scan.deviceBytesPerLine;
      if (e.operation == win16::DeviceOperation::Read && lineBytes > 1 && e.requested == lineBytes && e.result > 0) {
        deviceLines.emplace_back(e.bytes, e.bytes + e.result);
      }
    });
    driver::ScanImageDescriptor info{};
    start = SCANNERSTART(0x0100, &info);
    height = info.height;
    hostLine = info.bytesPerLine;
    image.assign(static_cast<std::size_t>(hostLine) * static_cast<std::size_t>(height + 1), 0x77);
    if (start == 1) {
      // The host reads in slices of a few lines, as a scan loop does.
      for (LONG line = 0; line < height; line += 7) {
        const INT16 lines = static_cast<INT16>(std::min<LONG>(7, height - line));
        read.push_back(SCANNERREAD(image.data() + line * hostLine, lines));
      }
    }
    SCANNEREXIT();
  }

  INT16 start = 0;
  LONG height = 0;
  DWORD hostLine = 0;
  std::vector<BYTE> image;
  std::vector<INT16> read;
  std::vector<std::vector<BYTE>> deviceLines;
};

const ModeCase kModes[] = {
    {"line art", 0, 0, "9195A"},       {"line art, automatic background", 0, 1, "9195A"},
    {"halftone 8x8", 1, 0, "9195A"},   {"halftone 4x4", 2, 0, "9195A"},
    {"halftone Bayer", 3, 0, "9195A"}, {"halftone vertical", 4, 0, "9195A"},
    {"8-bit gray", 5, 0, "9195A"},     {"4-bit gray", 5, 0, "8190"},
};

TEST_F(EmulatorScanTest, EveryModeScansTheWholeWindowAndDeliversTheDevicesBytes) {
  for (const ModeCase& c : kModes) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    scanner::EmulatorOptions options;
    options.model = c.model;
    auto device = app::EmulatorDevice::MapAs("_DIRUV", options);
    Scan(c.mode, c.autoBackground, 100);
    ASSERT_EQ(start, 1);
    EXPECT_TRUE(win16::MessageBoxLog().empty()) << win16::MessageBoxLog()[0].text;
    for (INT16 r : read) EXPECT_GT(r, 0);
    ASSERT_EQ(deviceLines.size(), static_cast<std::size_t>(height)) << "one device line per image line";
    const bool fourBit = c.mode == 5 && std::string(c.model).rfind("9195", 0) != 0;
    bool varies = false;
    for (LONG line = 0; line < height; ++line) {
      const auto& d = deviceLines[static_cast<std::size_t>(line)];
      const BYTE* h = image.data() + line * hostLine;
      for (std::size_t i = 0; i < d.size(); ++i) {
        if (fourBit) {
          ASSERT_EQ(h[2 * i], d[i] & 0xF0) << line << " " << i;
          ASSERT_EQ(h[2 * i + 1], static_cast<BYTE>(d[i] << 4)) << line << " " << i;
        } else {
          ASSERT_EQ(h[i], d[i]) << line << " " << i;
        }
        varies |= d[i] != d[0];
      }
    }
    EXPECT_TRUE(varies) << "the chart is not one flat tone";
    EXPECT_EQ(image[static_cast<std::size_t>(height) * hostLine], 0x77) << "nothing past the last line";
    EXPECT_EQ(device->openHandles(), 0) << "the exit closed the device";
  }
}

TEST_F(EmulatorScanTest, ADeviceThatHangsUpMidScanGivesAnImageDataErrorAndKeepsTheLinesDelivered) {
  scanner::EmulatorOptions options;
  options.faults.hangUpAfterLines = 10;
  app::EmulatorDevice::MapAs("_DIRUV", options);
  Scan(5, 0, 100);
  ASSERT_EQ(start, 1);
  EXPECT_EQ(read[0], 7);
  EXPECT_EQ(read[1], -1);
  ASSERT_FALSE(win16::MessageBoxLog().empty());
  EXPECT_EQ(win16::MessageBoxLog()[0].text, "Error reading Image data.");
  ASSERT_EQ(deviceLines.size(), 10u);
  EXPECT_EQ(std::memcmp(image.data() + 9 * hostLine, deviceLines[9].data(), deviceLines[9].size()), 0);
}

TEST_F(EmulatorScanTest, ARejectedParameterIsReportedAndClearedBeforeTheRetry) {
  scanner::EmulatorOptions options;
  options.faults.failingCommands.push_back(*scanner::ParseFailingCommand("aM"));
  app::EmulatorDevice::MapAs("_DIRUV", options);
  Scan(0, 0, 100);
  EXPECT_EQ(start, -1);
  std::vector<std::string> texts;
  for (const auto& box : win16::MessageBoxLog()) texts.push_back(box.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Error setting scan parameters.", "Transmission Error to Scanner"}));
}

#ifdef DOZ_EMULATOR_PROGRAM
// The emulator program on a pseudo-terminal: the DOS layer opens the terminal as it would open the
// scanner's device, puts it in raw mode and reads through poll with its timeout.
class PtyScanTest : public EmulatorScanTest {
 protected:
  // Starts the emulator program with these options and maps _DIRUV to its terminal.
  void StartEmulator(std::vector<std::string> options) {
    char dir[] = "/tmp/link_pty_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    directory = dir;
    linkPath = directory + "/diruv";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = DOZ_EMULATOR_PROGRAM;
    std::vector<std::string> args = {program, "--link", linkPath};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The program prints the device's path once the terminal is ready.
    FILE* output = fdopen(out[0], "r");
    char path[256] = {};
    ASSERT_NE(std::fgets(path, sizeof path, output), nullptr);
    std::fclose(output);
    win16::MapDeviceToPath("_DIRUV", linkPath);
    win16::SetDeviceReadTimeout(2000);
  }
  void TearDown() override {
    if (child > 0) {
      kill(child, SIGTERM);
      int status = 0;
      waitpid(child, &status, 0);
    }
    if (!linkPath.empty()) unlink(linkPath.c_str());
    if (!directory.empty()) rmdir(directory.c_str());
    EmulatorScanTest::TearDown();
  }
  pid_t child = -1;
  std::string directory, linkPath;
};

TEST_F(PtyScanTest, AFourBitGrayScanOverARealTerminal) {
  StartEmulator({"--model", "8190"});
  Scan(5, 0, 75);
  ASSERT_EQ(start, 1) << (win16::MessageBoxLog().empty() ? "" : win16::MessageBoxLog()[0].text);
  for (INT16 r : read) EXPECT_GT(r, 0);
  EXPECT_TRUE(win16::MessageBoxLog().empty());
  ASSERT_EQ(deviceLines.size(), static_cast<std::size_t>(height));
  for (LONG line = 0; line < height; ++line) {
    const auto& d = deviceLines[static_cast<std::size_t>(line)];
    const BYTE* h = image.data() + line * hostLine;
    for (std::size_t i = 0; i < d.size(); ++i) ASSERT_EQ(h[2 * i + 1], static_cast<BYTE>(d[i] << 4)) << line;
  }
}

TEST_F(PtyScanTest, AnEmulatorThatHangsUpEndsTheScanWithAnImageDataError) {
  StartEmulator({"--hang-up-after", "10"});
  Scan(0, 0, 100);
  ASSERT_EQ(start, 1);
  // The terminal may drop what the emulator sent last as it hangs up, so the error can come a few
  // lines early; it must come, and every line delivered before it must be whole.
  ASSERT_NE(std::find(read.begin(), read.end(), -1), read.end());
  ASSERT_FALSE(win16::MessageBoxLog().empty());
  EXPECT_EQ(win16::MessageBoxLog()[0].text, "Error reading Image data.");
  EXPECT_LE(deviceLines.size(), 10u);
  for (std::size_t line = 0; line < deviceLines.size(); ++line) {
    EXPECT_EQ(std::memcmp(image.data() + line * hostLine, deviceLines[line].data(), deviceLines[line].size()), 0);
  }
}
#endif

}  // namespace
