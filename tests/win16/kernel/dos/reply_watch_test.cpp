// The DOS layer's note of replies that did not end: it watches the bytes the driver moves and
// judges each reply to an inquiry once the next command goes out or a read of it comes back empty.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fakes/scripted_device.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/dos/dos_call.h"
#include "win16/kernel/dos/file_handles.h"
#include "win16/platform.h"

namespace {

using Kind = win16::ReplyFault::Kind;

class ReplyWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win16::ResetPlatform();
    device = fakes::ScriptedDevice::MapAs("_DIRUV");
    handle = Open();
  }
  void TearDown() override { win16::ResetPlatform(); }

  static HFILE Open() {
    win16::DosRegisters r{};
    r.ah = 0x3D;
    r.al = 2;
    r.name = "_DIRUV";
    DOS3Call(&r);
    return r.carry ? HFILE{-1} : static_cast<HFILE>(r.ax);
  }
  // As the driver reads a reply: a byte at a time, up to a capital letter or the limit.
  void Ask(const std::string& command, std::size_t limit = 40) {
    ASSERT_EQ(_lwrite(handle, command.data(), static_cast<UINT>(command.size())), command.size());
    char byte = 0;
    for (std::size_t n = 0; n + 1 < limit; ++n) {
      if (_lread(handle, &byte, 1) != 1) return;
      if (byte >= 'A' && byte <= 'Z') return;
    }
  }

  std::shared_ptr<fakes::ScriptedDevice> device;
  HFILE handle = -1;
};

TEST_F(ReplyWatchTest, RepliesThatEndOrAreCutOnceAreNoFault) {
  device->Reply("\x1b*s10323d300H");
  Ask("\x1b*s10323H");
  // Longer than the reader keeps, but it ends: the rest is read by the next reply.
  device->Reply("\x1b*s10310d000000000000000000000000000000000001620H\x1b*s257d0E");
  Ask("\x1b*s10310H");
  Ask("\x1b*s257E");
  device->Reply("\x1b*s3d5W9195A");  // a block: its data are no reply bytes
  Ask("\x1b*s3E", 20);
  char data[5];
  ASSERT_EQ(_lread(handle, data, 5), 5u);
  Ask("\x1b*f0S");
  EXPECT_FALSE(win16::LastReplyFault());
}

TEST_F(ReplyWatchTest, AReplyThatStopsHalfWayOrRunsOnIsNotedWithItsInquiry) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> commands;
    Kind kind;
    const char* command;
  } cases[] = {
      {"stops after its marker", "\x1b*s257d", {"\x1b*s257E"}, Kind::kStalled, "*s257E"},
      {"digits without end, over two replies",
       "\x1b*s10323d" + std::string(100, '5'),
       {"\x1b*s10323H", "\x1b*s10310L", "\x1b*s10310H"},
       Kind::kEndless,
       "*s10323H"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    win16::ResetPlatform();
    device = fakes::ScriptedDevice::MapAs("_DIRUV");
    handle = Open();
    device->Reply(c.bytes);
    for (const std::string& command : c.commands) Ask(command);
    const std::optional<win16::ReplyFault> fault = win16::LastReplyFault();
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->kind, c.kind);
    EXPECT_EQ(fault->command, c.command);
    // The next session on the device starts afresh.
    _lclose(handle);
    handle = Open();
    EXPECT_FALSE(win16::LastReplyFault());
  }
}

}  // namespace
