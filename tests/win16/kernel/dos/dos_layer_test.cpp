/*
 * Drives the DOS device calls from both ends: requests go in as register blocks through DOS3Call
 * or as _lread, _lwrite and _lclose, and a scripted device, a real path or a pseudo-terminal
 * answers behind the name _DIRUV. A test maps the name first and opens it next, since the open
 * resolves the mapping and gives the handle that the other calls take. Mappings, handles and the
 * read timeout are shared by the whole process, so the fixtures reset the platform around a test.
 * Failure shows in two forms: carry with an error code in AX from DOS3Call, kFileError or
 * HFILE_ERROR from the file calls.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "tests/fakes/scripted_device.h"
#include "tests/fakes/thread_wait.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/dos/device_stop.h"
#include "win16/kernel/dos/dos_call.h"
#include "win16/kernel/dos/file_handles.h"
#include "win16/kernel/dos/posix_device.h"
#include "win16/platform.h"

namespace {

using fakes::DeviceCallKind;
using win16::DosRegisters;

class DosLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }

  // Returns the register block as the call left it, so a test reads carry, AX and DX from the
  // copy. DH is the high byte of dx: 0x00A0 leaves it 0.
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
    // AL 2 asks for reading and writing. With carry set, AX is an error code: without the test for
    // it, file not found (2) would pass for handle 2.
    const DosRegisters r = Call(0x3D, 2, 0, 0, name);
    return r.carry ? HFILE{-1} : static_cast<HFILE>(r.ax);
  }
};

TEST_F(DosLayerTest, OpenFailsWithFileNotFoundForANameMappedToNothing) {
  // This path would open, so the failure below shows that a mapping to nothing wins over the
  // environment.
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
  // Unset before the ASSERT, which leaves the test at once on failure and would pass the variable
  // on to later tests.
  unsetenv("DIRUV_DEVICE");
  // DOS keeps handles 0 to 4 for its standard devices, so 5 is the lowest a device can get.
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
  // Forgets the open and the close, so the last check sees just what the bad handles caused.
  device->calls.clear();
  char buffer[4] = {};
  // One handle that was good until its close, then numbers that no open returned here. As a WORD,
  // the -1 of a failed open reaches the register call as 0xFFFF.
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
  // In the first row dx is 0x01A0: the low byte is the usual raw request, but DH is 1, which DOS
  // refuses. The errors are its own codes: 1 invalid function, 2 file not found, 0Ch invalid
  // access code.
  const Case cases[] = {
      {"set information with DH not 0", {0x44, 0x01, static_cast<WORD>(handle), 0, 0x01A0, nullptr, false, 0}, 0x01},
      {"IOCTL subfunction not served", {0x44, 0x07, static_cast<WORD>(handle), 0, 0, nullptr, false, 0}, 0x01},
      {"unknown function", {0x3F, 0, static_cast<WORD>(handle), 0, 0, nullptr, false, 0}, 0x01},
      {"invalid access code", {0x3D, 3, 0, 0, 0, "_DIRUV", false, 0}, 0x0C},
      {"no name", {0x3D, 2, 0, 0, 0, nullptr, false, 0}, 0x02},
  };
  // A copy, because the call writes carry and AX into the block and the table is const.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    DOS3Call(&c.registers);
    EXPECT_TRUE(c.registers.carry);
    EXPECT_EQ(c.registers.ax, c.error);
  }
  // DH is checked before the backend is called, so the refused request left no trace on the
  // device.
  EXPECT_TRUE(device->CallsOf(DeviceCallKind::SetInformation).empty());
}

TEST_F(DosLayerTest, ShortAndPartialTransfersAreReportedAndTraced) {
  auto device = fakes::ScriptedDevice::MapAs("_DIRUV");
  const HFILE handle = Open("_DIRUV");
  std::vector<win16::DeviceTraceEvent> events;
  std::string traced;
  // e.result is the number of bytes moved, so the cut write adds "wx" although its caller is told
  // it failed. The guard keeps append from a null pointer and from a count that is not above zero.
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
  // One event per transfer, in order: the short read, the cut write, the whole write.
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
  // The device does the counting, so a reset that merely forgot its handles would leave this at 2.
  EXPECT_EQ(device->openHandles(), 0);
  EXPECT_EQ(win16::DeviceReadTimeout(), win16::kDefaultDeviceReadTimeoutMs);
}

TEST_F(DosLayerTest, ADiskFileOpensButDoesNotReportACharacterDevice) {
  char path[] = "/tmp/link_dos_fileXXXXXX";
  // mkstemp writes the final name over the Xs, so path has to be a writable array.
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
  // Mapping a path does not test it: the missing file shows at the open.
  win16::MapDeviceToPath("_DIRUV", "/nonexistent/dev/diruv");
  const DosRegisters missing = Call(0x3D, 2, 0, 0, "_DIRUV");
  EXPECT_TRUE(missing.carry);
  EXPECT_EQ(missing.ax, win16::kDosFileNotFound);
}

// A pseudo-terminal stands in for the scanner's line: a real character device with a mode.
class PtyTest : public DosLayerTest {
 protected:
  // The base reset has to come first, as it would undo the mapping and the timeout set here. The
  // slave end can be opened by its path once grantpt and unlockpt have run; O_NOCTTY keeps the
  // terminal from becoming the controlling one of the test process.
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
    // A test that hangs up the line itself sets master to -1, so the descriptor is not closed
    // twice.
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
  // Keeps the low byte just read and adds bit 5, raw mode. The high byte must go, as a set with DH
  // other than 0 is refused.
  ASSERT_FALSE(Call(0x44, 0x01, static_cast<WORD>(handle), static_cast<WORD>((info.dx & 0xFF) | 0x20)).carry);
  EXPECT_EQ(Call(0x44, 0x00, static_cast<WORD>(handle)).dx & 0x20, 0x20);
  termios mode{};
  // The mode belongs to the terminal and not to one descriptor, so a second opening sees what the
  // DOS call set.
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
  // CR, LF and 03h, the usual interrupt character, are bytes that a terminal in its normal mode
  // would translate or act on.
  ASSERT_EQ(write(master, "\x1b*s3d\r\n\x03W", 9), 9);
  char reply[9] = {};
  EXPECT_EQ(_lread(handle, reply, 9), 9u);
  EXPECT_EQ(std::string(reply, 9), std::string("\x1b*s3d\r\n\x03W", 9)) << "nor any processing of input";
  _lclose(handle);
}

TEST_F(PtyTest, AReadReturnsShortWhenTheDeviceFallsSilentAndFailsWhenItHangsUp) {
  const HFILE handle = Open("_DIRUV");
  // Without raw mode, "abc" would sit in the terminal's line editing until a newline came, and the
  // read would get nothing.
  Call(0x44, 0x01, static_cast<WORD>(handle), 0x00A0);
  ASSERT_EQ(write(master, "abc", 3), 3);
  char buffer[10];
  EXPECT_EQ(_lread(handle, buffer, 10), 3u);
  close(master);
  master = -1;
  EXPECT_EQ(_lread(handle, buffer, 10), kFileError);
  _lclose(handle);
}

// Opens _DIRUV as the driver does: the handle, made raw.
HFILE OpenRaw(const char* name) {
  DosRegisters r{};
  r.ah = 0x3D;
  r.al = 2;
  r.name = name;
  DOS3Call(&r);
  if (r.carry) return -1;
  const HFILE handle = static_cast<HFILE>(r.ax);
  DosRegisters raw{};
  raw.ah = 0x44;
  raw.al = 0x01;
  raw.bx = static_cast<WORD>(handle);
  raw.dx = 0x00A0;
  DOS3Call(&raw);
  return handle;
}

TEST_F(PtyTest, ALineSilentForAWholeTimeoutIsSilentUntilAByteComes) {
  win16::SetSilentLineWait(10);
  // Silence is noted on the backend, not on the handle, so the test keeps the backend itself
  // across the close and the second open.
  const auto device = std::dynamic_pointer_cast<win16::PosixDevice>(win16::BackendForDevice("_DIRUV"));
  ASSERT_TRUE(device);
  const HFILE handle = OpenRaw("_DIRUV");
  char buffer[8];
  EXPECT_EQ(_lread(handle, buffer, 1), 0u);
  EXPECT_TRUE(device->Silent());
  _lclose(handle);
  const HFILE again = OpenRaw("_DIRUV");
  EXPECT_TRUE(device->Silent()) << "the next session on the same device knows it";
  ASSERT_EQ(write(master, "ab", 2), 2);
  EXPECT_EQ(_lread(again, buffer, 3), 2u) << "a short read of what came";
  EXPECT_FALSE(device->Silent()) << "a short line is not a silent one";
  _lclose(again);
}

TEST_F(PtyTest, ACancelEndsTheWaitsOfReadsButLeavesWritesAndWaitingBytes) {
  // A whole minute, so that a read which comes back soon was woken by the cancel and not by its
  // timeout.
  win16::SetDeviceReadTimeout(60'000);
  const HFILE handle = OpenRaw("_DIRUV");
  // Another opening of the terminal, to see what it holds for reading.
  const int probe = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0);
  // Taken here because the helper thread has to watch this one; asked inside the lambda, it would
  // name the helper.
  const pid_t reader = fakes::ThisThreadId();
  std::thread stopper([reader] {
    // The cancel comes while the read waits.
    EXPECT_TRUE(fakes::AwaitBlockedIn(reader, fakes::PollCalls()));
    win16::CancelDeviceReads();
  });
  char buffer[4];
  EXPECT_EQ(_lread(handle, buffer, 4), 0u) << "woken, with nothing: as a line that fell silent";
  stopper.join();
  // The cancel holds until the resume, so this read, begun after it, does not wait out its minute
  // either.
  EXPECT_EQ(_lread(handle, buffer, 4), 0u) << "nothing new is waited for";
  ASSERT_EQ(write(master, "ab", 2), 2);
  // A cancelled read takes what is there and does not wait, so both bytes must have reached the
  // slave side first.
  ASSERT_TRUE(fakes::WaitFor([probe] { return fakes::Queued(probe) == 2; }));
  EXPECT_EQ(_lread(handle, buffer, 4), 2u) << "what the line holds is still read";
  // The literal is split because a hex escape runs on over hex digits: joined, 1b and E would be
  // read as the single value 1BEh.
  EXPECT_EQ(_lwrite(handle,
                    "\x1b"
                    "E",
                    2),
            2u)
      << "the scanner can still be reset";
  win16::ResumeDeviceReads();
  // Writes once the reader is blocked, so the four bytes can come back only from a read that
  // waited.
  std::thread late([this, reader] {
    EXPECT_TRUE(fakes::AwaitBlockedIn(reader, fakes::PollCalls()));
    [[maybe_unused]] const ssize_t n = write(master, "late", 4);
  });
  EXPECT_EQ(_lread(handle, buffer, 4), 4u) << "after the resume, reads wait again";
  late.join();
  close(probe);
  _lclose(handle);
}

TEST_F(PtyTest, WhatWaitedOnTheLineBeforeTheOpenIsNotRead) {
  const int holder = open(slavePath.c_str(), O_RDWR | O_NOCTTY);  // a client before us, gone without reading
  ASSERT_GE(holder, 0);
  termios mode{};
  tcgetattr(holder, &mode);
  cfmakeraw(&mode);
  tcsetattr(holder, TCSANOW, &mode);
  ASSERT_EQ(write(master, "stale", 5), 5);
  // Bytes still on their way at the open would count as new, so the open must not start before all
  // five are queued.
  ASSERT_TRUE(fakes::WaitFor([holder] { return fakes::Queued(holder) == 5; }));
  const HFILE handle = OpenRaw("_DIRUV");
  // Closed after the new open, so the terminal stays open throughout and the stale bytes go
  // because of the open, not because of a last close.
  close(holder);
  ASSERT_EQ(write(master, "fresh", 5), 5);
  char buffer[5];
  ASSERT_EQ(_lread(handle, buffer, 5), 5u);
  EXPECT_EQ(std::string(buffer, 5), "fresh");
  _lclose(handle);
}

TEST_F(PtyTest, RepliesReadAByteAtATimeComeFromOneReadAndLeaveTheRestInOrder) {
  const HFILE handle = OpenRaw("_DIRUV");
  const int probe = open(slavePath.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(probe, 0);
  const std::string sent = "\x1b*s1025d300Eimage";
  ASSERT_EQ(write(master, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  // All of it waits on the line before the first byte is asked for.
  ASSERT_TRUE(fakes::WaitFor([&] { return fakes::Queued(probe) == static_cast<int>(sent.size()); }));
  close(probe);
  std::string reply;
  // Starts as anything but E. The loop ends at the E that closes the reply or at a read that gives
  // no byte, so a lost byte fails the test and does not hang it.
  char c = 0;
  while (c != 'E' && _lread(handle, &c, 1) == 1u) reply += c;
  EXPECT_EQ(reply, "\x1b*s1025d300E");
  char rest[5];
  ASSERT_EQ(_lread(handle, rest, 5), 5u);
  EXPECT_EQ(std::string(rest, 5), "image") << "what one read() brought beyond the reply is the next read's";
  _lclose(handle);
}

TEST_F(PtyTest, ReadsAreCountedWholeOrNot) {
  const HFILE handle = OpenRaw("_DIRUV");
  const win16::DeviceReadCounts before = win16::ReadCounts();
  ASSERT_EQ(write(master, "abcde", 5), 5);
  char buffer[4];
  EXPECT_EQ(_lread(handle, buffer, 4), 4u);
  EXPECT_EQ(_lread(handle, buffer, 4), 1u);
  EXPECT_EQ(_lread(handle, buffer, 4), 0u);
  EXPECT_EQ(_lread(handle, buffer, 0), 0u) << "a scanner that reports lines of no bytes sends no line";
  const win16::DeviceReadCounts after = win16::ReadCounts();
  // Five bytes read in fours: 4 is whole, while 1, 0 and the read of no bytes count as incomplete,
  // which makes 1 and 3.
  EXPECT_EQ(after.complete - before.complete, 1);
  EXPECT_EQ(after.incomplete - before.incomplete, 3);
  _lclose(handle);
}

TEST_F(DosLayerTest, AnOpenThatGivesNoDeviceSaysWhy) {
  char file[] = "/tmp/dos-layer-plain-XXXXXX";
  const int fd = mkstemp(file);
  ASSERT_GE(fd, 0);
  close(fd);
  struct Case {
    std::string path;
    std::string problem;
  } cases[] = {
      {"/nonexistent/doz", "/nonexistent/doz: No such file or directory"},
      {file, std::string(file) + ": not a character device"},
      {"/tmp", "/tmp: Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    win16::MapDeviceToPath("_DIRUV", c.path);
    const HFILE handle = Open("_DIRUV");
    // A noted problem does not mean a refused open: the plain file gives a handle, which has to be
    // closed.
    if (handle >= 0) _lclose(handle);
    EXPECT_EQ(win16::DeviceOpenProblem("_DIRUV"), c.problem);
  }
  unlink(file);
  // Follows three opens with a problem, so the empty text shows that an earlier one does not
  // stick.
  win16::MapDeviceToPath("_DIRUV", "/dev/null");
  const HFILE null = Open("_DIRUV");
  EXPECT_EQ(win16::DeviceOpenProblem("_DIRUV"), "") << "a character device is a device";
  _lclose(null);
}

}  // namespace
