#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/fakes/scripted_device.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/dos/dos_call.h"
#include "win16/kernel/dos/file_handles.h"
#include "win16/platform.h"

namespace {

using fakes::DeviceCallKind;
using win16::DosRegisters;

class DosLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }

  static DosRegisters Call(BYTE ah, BYTE al, WORD bx = 0, WORD dx = 0, const char* name = nullptr) {
    DosRegisters r{};
    r.ah = ah;
    r.al = al;
    r.bx = bx;
    r.dx = dx;
    r.name = name;
    DOS3Call(&r);
    return r;
  }
  static HFILE Open(const char* name) {
    const DosRegisters r = Call(0x3D, 2, 0, 0, name);
    return r.carry ? HFILE{-1} : static_cast<HFILE>(r.ax);
  }
};

TEST_F(DosLayerTest, OpenFailsWithFileNotFoundForANameMappedToNothing) {
  setenv("DIRUV_DEVICE", "/dev/null", 1);
  win16::MapDeviceToNothing("_DIRUV");
  const DosRegisters r = Call(0x3D, 2, 0, 0, "_DIRUV");
  unsetenv("DIRUV_DEVICE");
  EXPECT_TRUE(r.carry);
  EXPECT_EQ(r.ax, win16::kDosFileNotFound);
  EXPECT_TRUE(Call(0x3D, 2, 0, 0, "OTHER").carry) << "an unmapped name without environment";
}

TEST_F(DosLayerTest, TheEnvironmentMapsTheDeviceWhenNothingElseDoes) {
  setenv("DIRUV_DEVICE", "/dev/null", 1);
  const HFILE handle = Open("_diruv");
  unsetenv("DIRUV_DEVICE");
  ASSERT_GE(handle, 5);
  const DosRegisters info = Call(0x44, 0x00, static_cast<WORD>(handle));
  EXPECT_FALSE(info.carry);
  EXPECT_EQ(info.dx & 0x80, 0x80) << "/dev/null is a character device";
  EXPECT_FALSE(Call(0x44, 0x01, static_cast<WORD>(handle), 0x00A0).carry) << "raw is a no-op there";
  EXPECT_FALSE(Call(0x3E, 0, static_cast<WORD>(handle)).carry);
}

TEST_F(DosLayerTest, BadOrClosedHandlesFailCleanlyAndReachNoBackend) {
  auto device = fakes::ScriptedDevice::MapAs("_DIRUV");
  const HFILE handle = Open("_DIRUV");
  ASSERT_GE(handle, 5);
  ASSERT_EQ(_lclose(handle), 0);
  device->calls.clear();
  char buffer[4] = {};
  for (HFILE bad : {handle, HFILE{0}, HFILE{3}, HFILE{-1}, HFILE{19}, HFILE{400}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(_lread(bad, buffer, 4), kFileError);
    EXPECT_EQ(_lwrite(bad, buffer, 4), kFileError);
    EXPECT_EQ(_lclose(bad), HFILE_ERROR);
    for (BYTE al : {BYTE{0}, BYTE{1}}) {
      const DosRegisters r = Call(0x44, al, static_cast<WORD>(bad));
      EXPECT_TRUE(r.carry);
      EXPECT_EQ(r.ax, win16::kDosInvalidHandle);
    }
    EXPECT_EQ(Call(0x3E, 0, static_cast<WORD>(bad)).ax, win16::kDosInvalidHandle);
  }
  EXPECT_TRUE(device->calls.empty());
}

TEST_F(DosLayerTest, RefusesWhatDosRefuses) {
  auto device = fakes::ScriptedDevice::MapAs("_DIRUV");
  const HFILE handle = Open("_DIRUV");
  struct Case {
    const char* name;
    DosRegisters registers;
    WORD error;
  };
  const Case cases[] = {
      {"set information with DH not 0", {0x44, 0x01, static_cast<WORD>(handle), 0, 0x01A0, nullptr, false, 0}, 0x01},
      {"IOCTL subfunction not served", {0x44, 0x07, static_cast<WORD>(handle), 0, 0, nullptr, false, 0}, 0x01},
      {"unknown function", {0x3F, 0, static_cast<WORD>(handle), 0, 0, nullptr, false, 0}, 0x01},
      {"invalid access code", {0x3D, 3, 0, 0, 0, "_DIRUV", false, 0}, 0x0C},
      {"no name", {0x3D, 2, 0, 0, 0, nullptr, false, 0}, 0x02},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    DOS3Call(&c.registers);
    EXPECT_TRUE(c.registers.carry);
    EXPECT_EQ(c.registers.ax, c.error);
  }
  EXPECT_TRUE(device->CallsOf(DeviceCallKind::SetInformation).empty());
}

TEST_F(DosLayerTest, ShortAndPartialTransfersAreReportedAndTraced) {
  auto device = fakes::ScriptedDevice::MapAs("_DIRUV");
  const HFILE handle = Open("_DIRUV");
  std::vector<win16::DeviceTraceEvent> events;
  std::string traced;
  win16::SetDeviceTrace([&](const win16::DeviceTraceEvent& e) {
    events.push_back(e);
    if (e.bytes != nullptr && e.result > 0) traced.append(reinterpret_cast<const char*>(e.bytes), e.result);
  });
  device->Reply("abc");
  char buffer[8];
  EXPECT_EQ(_lread(handle, buffer, 8), 3u) << "the device fell silent after three bytes";
  EXPECT_EQ(win16::ShortTransferCount(), 1);
  device->Limit(DeviceCallKind::Write, 2);
  EXPECT_EQ(_lwrite(handle, "wxyz", 4), kFileError) << "a partial write is a failed write";
  EXPECT_EQ(_lwrite(handle, "ok", 2), 2u);
  ASSERT_EQ(events.size(), 3u);
  EXPECT_TRUE(events[0].shortTransfer);
  EXPECT_TRUE(events[1].shortTransfer);
  EXPECT_FALSE(events[2].shortTransfer);
  EXPECT_EQ(traced, "abcwxok");
  EXPECT_EQ(_lread(handle, buffer, 0), 0u);
}

TEST_F(DosLayerTest, ResetClosesEveryOpenHandle) {
  auto device = fakes::ScriptedDevice::MapAs("_DIRUV");
  ASSERT_GE(Open("_DIRUV"), 5);
  ASSERT_GE(Open("_DIRUV"), 6);
  EXPECT_EQ(device->openHandles(), 2);
  win16::ResetPlatform();
  EXPECT_EQ(device->openHandles(), 0);
  EXPECT_EQ(win16::DeviceReadTimeout(), win16::kDefaultDeviceReadTimeoutMs);
}

TEST_F(DosLayerTest, ADiskFileOpensButDoesNotReportACharacterDevice) {
  char path[] = "/tmp/link_dos_fileXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  win16::MapDeviceToPath("_DIRUV", path);
  const HFILE handle = Open("_DIRUV");
  ASSERT_GE(handle, 5);
  const DosRegisters info = Call(0x44, 0x00, static_cast<WORD>(handle));
  EXPECT_FALSE(info.carry);
  EXPECT_EQ(info.dx & 0x80, 0);
  EXPECT_TRUE(Call(0x44, 0x01, static_cast<WORD>(handle), 0x0020).carry) << "no raw mode for a file";
  _lclose(handle);
  unlink(path);
  win16::MapDeviceToPath("_DIRUV", "/nonexistent/dev/diruv");
  const DosRegisters missing = Call(0x3D, 2, 0, 0, "_DIRUV");
  EXPECT_TRUE(missing.carry);
  EXPECT_EQ(missing.ax, win16::kDosFileNotFound);
}

// A pseudo-terminal stands in for the scanner's line: a real character device with a mode.
class PtyTest : public DosLayerTest {
 protected:
  void SetUp() override {
    DosLayerTest::SetUp();
    master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    slavePath = ptsname(master);
    win16::MapDeviceToPath("_DIRUV", slavePath);
    win16::SetDeviceReadTimeout(100);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    DosLayerTest::TearDown();
  }
  int master = -1;
  std::string slavePath;
};

TEST_F(PtyTest, RawModeIsSetOnTheTerminalAndBytesPassUnchanged) {
  const HFILE handle = Open("_DIRUV");
  ASSERT_GE(handle, 5);
  const DosRegisters info = Call(0x44, 0x00, static_cast<WORD>(handle));
  ASSERT_EQ(info.dx & 0x80, 0x80);
  ASSERT_FALSE(Call(0x44, 0x01, static_cast<WORD>(handle), static_cast<WORD>((info.dx & 0xFF) | 0x20)).carry);
  EXPECT_EQ(Call(0x44, 0x00, static_cast<WORD>(handle)).dx & 0x20, 0x20);
  termios mode{};
  const int probe = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0);
  ASSERT_EQ(tcgetattr(probe, &mode), 0);
  close(probe);
  EXPECT_EQ(mode.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_EQ(mode.c_oflag & OPOST, 0u);

  const char command[] = "\x1b*s3E\r\n";
  ASSERT_EQ(_lwrite(handle, command, 7), 7u);
  char got[16] = {};
  ASSERT_EQ(read(master, got, sizeof got), 7);
  EXPECT_EQ(std::string(got, 7), std::string(command, 7)) << "no line-end translation";
  ASSERT_EQ(write(master, "\x1b*s3d\r\n\x03W", 9), 9);
  char reply[9] = {};
  EXPECT_EQ(_lread(handle, reply, 9), 9u);
  EXPECT_EQ(std::string(reply, 9), std::string("\x1b*s3d\r\n\x03W", 9)) << "nor any processing of input";
  _lclose(handle);
}

TEST_F(PtyTest, AReadReturnsShortWhenTheDeviceFallsSilentAndFailsWhenItHangsUp) {
  const HFILE handle = Open("_DIRUV");
  Call(0x44, 0x01, static_cast<WORD>(handle), 0x00A0);
  ASSERT_EQ(write(master, "abc", 3), 3);
  char buffer[10];
  EXPECT_EQ(_lread(handle, buffer, 10), 3u);
  close(master);
  master = -1;
  EXPECT_EQ(_lread(handle, buffer, 10), kFileError);
  _lclose(handle);
}

}  // namespace
