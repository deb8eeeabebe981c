/*
 * Checks the command protocol one function at a time on an open channel: commands going out,
 * replies read up to their closing capital letter, numbers and blocks taken out of them, and
 * device errors reported. Replies are either queued beforehand with Reply or tied to a request
 * with Respond, and the tests then compare the bytes written, the size of the reads and what is
 * still pending. Pending bytes matter because whatever one call leaves unread is the first thing
 * the next one meets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/data_segment.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"
#include "tests/driver/link/link_fixture.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"

namespace {

using fakes::DeviceCallKind;
using fakes::Printable;
using linktest::LinkTest;

class ProtocolTest : public LinkTest {
 protected:
  void SetUp() override {
    LinkTest::SetUp();
    // Opening here also empties the call list, so the counts in the tests start after the open.
    OpenChannel();
  }
  // Every read the device saw asked for exactly one byte.
  bool OnlySingleByteReads() const {
    for (const auto& call : device->CallsOf(DeviceCallKind::Read)) {
      if (call.count != 1) return false;
    }
    return true;
  }
};

TEST_F(ProtocolTest, SendCommandWritesTheFormattedCommandInOneWrite) {
  struct Case {
    const char* format;
    bool hasValue;
    INT16 value;
    const char* bytes;
  };
  // The literal for ESC E is split because E is a hexadecimal digit and would otherwise become
  // part of the \x escape. The value -32768 is the lowest INT16 and gives the longest number a
  // command can carry.
  const Case cases[] = {
      {"\x1b*a%dR", true, 300, "\\e*a300R"},
      {"\x1b*a%dL", true, -20, "\\e*a-20L"},
      {"\x1b*a%dX", true, 0, "\\e*a0X"},
      {"\x1b*a%dK", true, -32768, "\\e*a-32768K"},
      {"\x1b"
       "E",
       false, 0, "\\eE"},
      {"\x1b*f0S", false, 0, "\\e*f0S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    device->calls.clear();
    device->ClearWritten();
    EXPECT_EQ(c.hasValue ? driver::SendCommand(c.format, c.value) : driver::SendCommand(c.format), 1);
    EXPECT_EQ(Printable(device->Written()), c.bytes);
    EXPECT_EQ(device->CallsOf(DeviceCallKind::Write).size(), 1u);
  }
}

TEST_F(ProtocolTest, SendCommandFailsOnAFailedOrShortWrite) {
  device->Fail(DeviceCallKind::Write);
  EXPECT_EQ(driver::SendCommand("\x1b*a%dR", 300), 0);
  // The command is seven bytes long, so a write that takes three of them counts as failed, just
  // like one that takes none.
  device->Limit(DeviceCallKind::Write, 3);
  EXPECT_EQ(driver::SendCommand("\x1b*a%dR", 300), 0);
}

TEST_F(ProtocolTest, ReadReplyStopsAtTheFirstCapitalAndLeavesTheRest) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string reply;
    std::string left;
  };
  // The bytes C1 and DA are the capitals A and Z with the top bit set, so a terminator test that
  // ignored that bit would stop too early. In the first case the E ends the reply and the start of
  // the following one stays pending.
  const Case cases[] = {
      {"numeric reply", "\x1b*s257d0E\x1b*s1d", "\x1b*s257d0E", "\x1b*s1d"},
      {"high bytes never end it",
       "\x1b*s1d\xC1\x80\xDA"
       "5Z!",
       "\x1b*s1d\xC1\x80\xDA"
       "5Z",
       "!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device drops the bytes the previous case left pending. The old handle is closed after
    // the remapping, so that OpenChannel reaches the new device.
    device = fakes::ScriptedDevice::MapAs("_DIRUV");
    driver::CloseScannerDevice();
    OpenChannel();
    device->Reply(c.bytes);
    char buffer[80];
    ASSERT_EQ(driver::ReadReply(buffer, 80), 1);
    EXPECT_EQ(Printable(buffer), Printable(c.reply));
    EXPECT_EQ(Printable(device->Pending()), Printable(c.left));
    EXPECT_TRUE(OnlySingleByteReads());
  }
}

TEST_F(ProtocolTest, ReadReplyFailsWhenTheDeviceFallsSilentOrFails) {
  char buffer[30];
  device->Reply("\x1b*s2");
  EXPECT_EQ(driver::ReadReply(buffer, 30), 0) << "silence before the terminator";
  device->Reply("\x1b*s2");
  // Two reads pass and the third fails, while the reply is still incomplete.
  device->Fail(DeviceCallKind::Read, 2);
  EXPECT_EQ(driver::ReadReply(buffer, 30), 0) << "a failed read";
}

TEST_F(ProtocolTest, ALongLimitReplyIsCutAfter39CharactersAndTheRestWaitsForTheNextReader) {
  const std::string reply = "\x1b*s10317d" + std::string(30, '1') + "234567E";  // 46 characters, no early capital
  device->Reply(reply);
  // The lead-in, parameter and marker take 9 characters, so the cut at 39 falls right after the
  // thirty ones and leaves 234567E. The returned value is not checked, since thirty digits do not
  // fit an INT16.
  driver::InquireLimit(10317, 'L');
  EXPECT_EQ(Printable(device->Written()), "\\e*s10317L");
  EXPECT_EQ(device->CallsOf(DeviceCallKind::Read).size(), 39u);
  EXPECT_EQ(device->Pending(), reply.substr(39)) << "the next reading operation meets the rest first";
  char next[30];
  ASSERT_EQ(driver::ReadReply(next, 30), 1);
  EXPECT_STREQ(next, "234567E");
}

TEST_F(ProtocolTest, ParseNumericReplyTakesTheNumberAfterTheFirstMarker) {
  host->ClearCalls();
  struct Case {
    const char* text;
    INT16 value;
  };
  // Any of the markers d, g, k and p introduces the number, which ends at the first character that
  // is not part of it: d12k5 gives 12, not 5. Text without a marker gives 0.
  const Case cases[] = {
      {"\x1b*s10323d300E", 300},
      {"\x1b*s10323g300H", 300},
      {"\x1b*s10323k300L", 300},
      {"\x1b*s10323p300E", 300},
      {"\x1b*s10317d-127L", -127},
      {"\x1b*s257E", 0},
      {"", 0},
      {"\x1b*s1d12k5E", 12},
  };
  for (const Case& c : cases) EXPECT_EQ(driver::ParseNumericReply(c.text), c.value) << Printable(c.text);
}

TEST_F(ProtocolTest, InquireLimitAndErrorStatusAskAndParse) {
  device->Respond("\x1b*s10317L", "\x1b*s10317k-127L");
  device->Respond("\x1b*s10310H", "\x1b*s10310g1620H");
  device->Respond("\x1b*s257E", "\x1b*s257d12E");
  EXPECT_EQ(driver::InquireLimit(10317, 'L'), -127);
  EXPECT_EQ(driver::InquireLimit(10310, 'H'), 1620);
  EXPECT_EQ(driver::QueryErrorStatus(), 12);
  EXPECT_EQ(Printable(device->Written()), "\\e*s10317L\\e*s10310H\\e*s257E");
  EXPECT_TRUE(OnlySingleByteReads());
  // A failed inquiry gives the same 0 as a scanner without an error, so callers cannot tell the
  // two apart from the result.
  device->Fail(DeviceCallKind::Write);
  EXPECT_EQ(driver::QueryErrorStatus(), 0) << "no status obtained";
  EXPECT_EQ(driver::InquireLimit(10310, 'H'), 1620) << "the responder still answers";
  device->Fail(DeviceCallKind::Read, 3);
  EXPECT_EQ(driver::QueryErrorStatus(), 0);
}

TEST_F(ProtocolTest, InquireBlockReadsTheHeaderByteByByteAndTheDataInOneRead) {
  device->Respond("\x1b*s3E", "\x1b*s3d5W9195A");
  char buffer[17];
  // The limit counts data bytes without the closing zero, which is why the buffer holds 17 for a
  // limit of 16.
  ASSERT_EQ(driver::InquireBlock(3, buffer, 16), 5);
  EXPECT_STREQ(buffer, "9195A");
  const auto reads = device->CallsOf(DeviceCallKind::Read);
  ASSERT_EQ(reads.size(), 8u) << "seven header bytes, then the data";
  EXPECT_EQ(reads.back().count, 5u);
}

TEST_F(ProtocolTest, InquireBlockCutsALongBlockAtItsLimitAndLeavesTheRest) {
  const std::string data = "0123456789012345678901234567890123456789";
  device->Reply(linktest::BlockReply(4, data));
  char buffer[31];
  // The header announces 40 bytes; 30 are taken and the last 10 stay pending for the next reader.
  ASSERT_EQ(driver::InquireBlock(4, buffer, 30), 30);
  EXPECT_EQ(std::string(buffer), data.substr(0, 30));
  EXPECT_EQ(device->Pending(), data.substr(30));
}

TEST_F(ProtocolTest, InquireBlockRejectsABadHeaderWithoutReadingData) {
  struct Case {
    const char* name;
    std::string header;
  };
  // Each header still ends in a capital letter, so it is read completely before it is refused, and
  // the pending bytes show exactly where reading stopped.
  const Case cases[] = {
      {"other parameter", "\x1b*s4d5W"},  {"no W", "\x1b*s3d5X"},        {"no d", "\x1b*s3k5W"},
      {"negative length", "\x1b*s3d-5W"}, {"bad lead-in", "\x1b*t3d5W"}, {"no ESC", "x*s3d5W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device = fakes::ScriptedDevice::MapAs("_DIRUV");
    driver::CloseScannerDevice();
    OpenChannel();
    device->Reply(c.header + "DATA!");
    char buffer[17];
    // The filler makes it visible that the buffer is emptied even when the inquiry fails.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(driver::InquireBlock(3, buffer, 16), 0);
    EXPECT_EQ(device->Pending(), "DATA!") << "no data byte was taken";
    EXPECT_EQ(buffer[0], '\0');
  }
}

TEST_F(ProtocolTest, InquireBlockOfLengthZeroOrShortDataReturnsZero) {
  device->Reply("\x1b*s3d0W");
  char buffer[17];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(driver::InquireBlock(3, buffer, 16), 0);
  EXPECT_STREQ(buffer, "") << "an empty text, the same result as a failure";
  // Nine bytes are announced but three arrive, and a partial block is not passed on as a shorter
  // one.
  device->Reply("\x1b*s3d9W123");
  EXPECT_EQ(driver::InquireBlock(3, buffer, 16), 0) << "data arrived short";
}

TEST_F(ProtocolTest, ReportDeviceErrorShowsTheCodesTextThenClearsTheError) {
  // The position in this list is the error code, from 0 to 8.
  const char* texts[] = {
      "Error performing Clear Error command.", "Error opening the scanner device.", "Error setting scan resolution.",
      "Error setting scan scale factor.",      "Error setting scan parameters.",    "Error performing Inquire command.",
      "Error reading Inquire data.",           "Error performing Reset command.",   "Error reading Image data.",
  };
  for (INT16 code = 0; code <= 8; ++code) {
    SCOPED_TRACE(code);
    win16::ClearMessageBoxLog();
    device->ClearWritten();
    // Even codes are answered with Retry and odd ones with Cancel, to show that the answer does
    // not change what is sent.
    AnswerBoxes({code % 2 == 0 ? IDRETRY : IDCANCEL});
    driver::ReportDeviceError(0x0333, code);
    ASSERT_EQ(win16::MessageBoxLog().size(), 1u);
    const auto& box = win16::MessageBoxLog()[0];
    EXPECT_EQ(box.text, texts[code]);
    EXPECT_EQ(box.caption, "DODE DOZ300u");
    EXPECT_EQ(box.style, 0x15u);
    EXPECT_EQ(box.owner, 0x0333);
    EXPECT_EQ(Printable(device->Written()), "\\e*oE") << "Retry and Cancel alike";
  }
}

TEST_F(ProtocolTest, ReportDeviceErrorOpensOnceMoreAndGivesUpQuietlyWhenThatFails) {
  driver::CloseScannerDevice();
  device->calls.clear();
  // The failure covers a single open. The first report uses it up without writing anything, and
  // the second report then finds a device that opens.
  device->Fail(DeviceCallKind::Open);
  driver::ReportDeviceError(0, 1);
  EXPECT_EQ(device->CallsOf(DeviceCallKind::Open).size(), 1u);
  EXPECT_TRUE(device->Written().empty());
  driver::ReportDeviceError(0, 1);
  EXPECT_EQ(Printable(device->Written()), "\\e*oE") << "the second open succeeded";
}

}  // namespace
