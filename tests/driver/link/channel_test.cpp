/*
 * Tests how the driver opens, configures, uses and closes its single channel to the scanner. Most
 * tests run against a scripted device that logs every DOS call, and they compare the order of
 * those calls as well as the results. The channel's state is one handle in the driver's data,
 * where 0 means closed; a failed open or transfer returns -1. Tests clear the log after their
 * preparation, so that it holds only the calls under test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "driver/data_segment.h"
#include "driver/link/device_channel.h"
#include "tests/driver/link/link_fixture.h"
#include "win16/kernel/dos/device_map.h"

namespace {

using fakes::DeviceCallKind;
using linktest::LinkTest;

// Reduces the log to the order of its calls. Comparing the whole list also catches a call too
// many, which a search for single calls would miss.
std::vector<DeviceCallKind> Kinds(const std::vector<fakes::DeviceCall>& calls) {
  std::vector<DeviceCallKind> kinds;
  for (const auto& c : calls) kinds.push_back(c.kind);
  return kinds;
}

// The word written back is the reported one with its high byte cleared and bit 5, raw mode, set:
// 0xC0C4 loses 0xC0 and 0xC4 becomes 0xE4. A device that is raw already, 0x80A0, still gets the
// write.
TEST_F(LinkTest, OpenAsksForReadWriteAndWritesBackTheRawWordWithHighByteZero) {
  struct Case {
    const char* name;
    WORD reported;
    WORD written;
  };
  const Case cases[] = {
      {"plain character device", 0x0080, 0x00A0},
      {"high byte set by the device", 0xC0C4, 0x00E4},
      {"raw already", 0x80A0, 0x00A0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this close, the second case would find the channel open and make no DOS call at all.
    // The log is cleared afterwards to drop the close itself.
    driver::CloseScannerDevice();
    device->calls.clear();
    device->information = c.reported;
    const INT16 handle = driver::OpenScannerDevice("_DIRUV");
    ASSERT_GT(handle, 0);
    EXPECT_EQ(driver::State().channel.handle, static_cast<WORD>(handle));
    // Must be an assertion that ends the test, since the checks below index the log up to its
    // third entry.
    ASSERT_EQ(Kinds(device->calls), (std::vector<DeviceCallKind>{DeviceCallKind::Open, DeviceCallKind::GetInformation,
                                                                 DeviceCallKind::SetInformation}));
    // Access mode 2 is DOS's read and write.
    EXPECT_EQ(device->calls[0].accessMode, 2);
    EXPECT_EQ(device->calls[2].information, c.written);
    EXPECT_EQ(device->calls[2].handle, handle);
  }
}

TEST_F(LinkTest, ASecondOpenReturnsTheSameHandleWithoutAnyDosCall) {
  const INT16 first = driver::OpenScannerDevice("_DIRUV");
  device->calls.clear();
  EXPECT_EQ(driver::OpenScannerDevice("_DIRUV"), first);
  EXPECT_TRUE(device->calls.empty());
}

// Stops the open at each of its steps in turn. Once the device has given out a handle, any later
// failure must end with Close; when Open itself fails there is no handle to close.
TEST_F(LinkTest, AFailedOpenClosesWhatItOpenedAndLeavesTheChannelClosed) {
  struct Case {
    const char* name;
    void (*arrange)(fakes::ScriptedDevice&);
    std::vector<DeviceCallKind> calls;
  };
  const Case cases[] = {
      {"device missing",
       [](fakes::ScriptedDevice& d) { d.Fail(DeviceCallKind::Open, 0, win16::kDosFileNotFound); },
       {DeviceCallKind::Open}},
      {"disk file",
       [](fakes::ScriptedDevice& d) { d.information = 0x0002; },
       {DeviceCallKind::Open, DeviceCallKind::GetInformation, DeviceCallKind::Close}},
      {"information refused",
       [](fakes::ScriptedDevice& d) { d.Fail(DeviceCallKind::GetInformation); },
       {DeviceCallKind::Open, DeviceCallKind::GetInformation, DeviceCallKind::Close}},
      {"raw mode refused",
       [](fakes::ScriptedDevice& d) { d.Fail(DeviceCallKind::SetInformation); },
       {DeviceCallKind::Open, DeviceCallKind::GetInformation, DeviceCallKind::SetInformation, DeviceCallKind::Close}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case maps a new scripted device, which keeps the failures and the information word of
    // one case out of the next.
    device = fakes::ScriptedDevice::MapAs("_DIRUV");
    c.arrange(*device);
    EXPECT_EQ(driver::OpenScannerDevice("_DIRUV"), -1);
    EXPECT_EQ(driver::State().channel.handle, 0);
    EXPECT_EQ(Kinds(device->calls), c.calls);
    EXPECT_EQ(device->openHandles(), 0) << "no handle is left open";
  }
}

// Repeats the disk file case with a real file behind the device name. No scripted log exists here,
// so the device trace counts opens and closes instead.
TEST_F(LinkTest, ADiskFileGivenAsTheDeviceIsRefusedAndClosedAgain) {
  char path[] = "/tmp/link_channel_fileXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the test's own descriptor is closed; the file stays on disk for the driver to open.
  close(fd);
  win16::MapDeviceToPath("_DIRUV", path);
  long opened = 0;
  win16::SetDeviceTrace([&](const win16::DeviceTraceEvent& e) {
    // Only a successful open counts, so that a failed one needs no matching close.
    if (e.operation == win16::DeviceOperation::Open && e.result == 0) ++opened;
    if (e.operation == win16::DeviceOperation::Close) --opened;
  });
  EXPECT_EQ(driver::OpenScannerDevice("_DIRUV"), -1);
  EXPECT_EQ(driver::State().channel.handle, 0);
  EXPECT_EQ(opened, 0) << "the file was closed again";
  unlink(path);
}

TEST_F(LinkTest, NameMappedToNothingFailsLikeAMachineWithoutTheDeviceDriver) {
  win16::MapDeviceToNothing("_DIRUV");
  EXPECT_EQ(driver::OpenScannerDevice("_DIRUV"), -1);
  EXPECT_EQ(driver::State().channel.handle, 0);
}

// Closing is allowed in any state, and with handle 0 it makes no DOS call. The reopen must go
// through the full sequence, because raw mode was set on the handle that is now gone.
TEST_F(LinkTest, CloseIsANoOpWhenClosedAndTheNextOpenStartsAfresh) {
  driver::CloseScannerDevice();
  EXPECT_TRUE(device->calls.empty());
  OpenChannel();
  driver::CloseScannerDevice();
  EXPECT_EQ(driver::State().channel.handle, 0);
  EXPECT_EQ(Kinds(device->calls), std::vector<DeviceCallKind>{DeviceCallKind::Close});
  device->calls.clear();
  EXPECT_GT(driver::OpenScannerDevice("_DIRUV"), 0);
  EXPECT_EQ(device->CallsOf(DeviceCallKind::Open).size(), 1u);
  EXPECT_EQ(device->CallsOf(DeviceCallKind::SetInformation).size(), 1u);
}

// A closed channel holds handle 0, which DOS uses for standard input, so both transfers have to be
// refused before any call is made with it.
TEST_F(LinkTest, TransfersOnAClosedChannelFailWithoutTouchingTheDevice) {
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(driver::WriteScannerDevice(buffer, 4), -1);
  EXPECT_EQ(driver::ReadScannerDevice(buffer, 4), -1);
  EXPECT_TRUE(device->calls.empty());
}

// A failed read or write reports -1 and leaves the handle as it was. Closing the channel remains a
// separate step, so the caller can try again without a new open.
TEST_F(LinkTest, AFailedTransferKeepsTheChannelOpen) {
  OpenChannel();
  const WORD handle = driver::State().channel.handle;
  device->Fail(DeviceCallKind::Write);
  device->Fail(DeviceCallKind::Read);
  char buffer[2] = {'x', 'y'};
  EXPECT_EQ(driver::WriteScannerDevice(buffer, 2), -1);
  EXPECT_EQ(driver::ReadScannerDevice(buffer, 2), -1);
  EXPECT_EQ(driver::State().channel.handle, handle);
}

}  // namespace
