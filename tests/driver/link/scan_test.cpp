/*
 * Drives whole scans through the exported entry points against the scripted scanner. A start
 * checks readiness with the model inquiry, fills the descriptor from the host's page selection,
 * programs the settings with a status inquiry after each, asks for the line geometry and sends the
 * scan start; reads then deliver image lines and the exit resets and closes. The tests compare the
 * exact bytes on the wire, the message boxes and the driver's scan state, which carries the line
 * sizes and the pending reset from one call to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/link/device_channel.h"
#include "driver/link/scan_acquisition.h"
#include "driver/settings/scan_settings.h"
#include "tests/driver/link/link_fixture.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/messages.h"
#include "win16/user/focus.h"
#include "win16/user/message_box.h"

namespace {

using fakes::DeviceCallKind;
using fakes::Printable;
using linktest::LinkTest;

// Passed as the owner of the start's own messages; the focus window, which owns the others, is a
// different handle.
constexpr HWND kOwner = 0x0321;
const std::string kStatus = "\x1b*s257E";

// Each setting command followed by its status inquiry, as the scanner sees them.
std::string Programming(const std::vector<std::string>& commands) {
  // For example, 100R and 0X become ESC *a100R, ESC *s257E, ESC *a0X, ESC *s257E, so a missing or
  // misplaced status inquiry shows up in the comparison.
  std::string wire;
  for (const auto& c : commands) wire += "\x1b*a" + c + kStatus;
  return wire;
}

// The readiness check is the model inquiry, parameter 3.
const std::string kReadiness = "\x1b*s3E";
// The order counts: the answer to 1025 is the device's line size, and a refused size stops the
// start before 1026 goes out.
const std::string kLineInquiries = "\x1b*s1024E\x1b*s1025E\x1b*s1026E";
const std::string kStart = "\x1b*f0S";

// The members are public because the case tables arrange the fixture through plain lambdas that
// take a ScanTest reference.
class ScanTest : public LinkTest {
 public:
  void SetUp() override {
    LinkTest::SetUp();
    driver::CurrentSettings() = driver::DefaultSettings;
    InstallScanner({});
    // A recognisable filler, so that tests can tell the fields the driver sets from those it
    // leaves to the host.
    std::memset(&info, 0xAA, sizeof info);
  }
  // A one-inch square at the top left, so that lines are short.
  void SmallSelection() { host->pageSelection = {0, 0, 254, 254}; }

  driver::ScanImageDescriptor info;
};

TEST_F(ScanTest, AScanSendsTheWholeParameterSetInEachModeClass) {
  struct Case {
    const char* name;
    std::function<void(driver::ScanSettings&)> change;
    std::array<INT16, 4> selection;
    std::vector<std::string> commands;
  };
  const std::array<INT16, 4> page{0, 0, 2159, 3556};
  // The selection is in units of 254 to the inch and the commands in units of 720: 2159 becomes
  // 6120 and 3556 becomes 10080. A left edge of 100 becomes 283, and the width 5837 is the
  // remaining 6120 - 283. The four halftone modes differ in the J value, which is the mode minus
  // one. In the gray case both sides are 1016 units, or 2880, and the scale of 50 changes the E
  // and F values but not the window.
  const Case cases[] = {
      {"line art, default page",
       [](driver::ScanSettings&) {},
       page,
       {"100R", "100S", "0X", "0Y", "6120P", "10080Q", "0T", "0B", "1I", "0M", "100E", "100F", "0L", "0K"}},
      {"line art, automatic background, left 100",
       [](driver::ScanSettings& s) { s.autoBackground = 1; },
       {100, 0, 2159, 3556},
       {"100R", "100S", "283X", "0Y", "5837P", "10080Q", "0T", "1B", "1I", "0M", "100E", "100F", "0L", "0K"}},
      {"halftone 1",
       [](driver::ScanSettings& s) { s.mode = 1; },
       page,
       {"100R", "100S", "0X", "0Y", "6120P", "10080Q", "3T", "0J", "1I", "0M", "100E", "100F", "0L", "0K"}},
      {"halftone 2",
       [](driver::ScanSettings& s) { s.mode = 2; },
       page,
       {"100R", "100S", "0X", "0Y", "6120P", "10080Q", "3T", "1J", "1I", "0M", "100E", "100F", "0L", "0K"}},
      {"halftone 3, inverse, mirror, brightness -20, contrast 15",
       [](driver::ScanSettings& s) {
         s.mode = 3;
         s.inverse = 1;
         s.mirror = 1;
         s.brightness = -20;
         s.contrast = 15;
       },
       page,
       {"100R", "100S", "0X", "0Y", "6120P", "10080Q", "3T", "2J", "0I", "1M", "100E", "100F", "-20L", "15K"}},
      {"halftone 4",
       [](driver::ScanSettings& s) { s.mode = 4; },
       page,
       {"100R", "100S", "0X", "0Y", "6120P", "10080Q", "3T", "3J", "1I", "0M", "100E", "100F", "0L", "0K"}},
      {"gray at 300 dpi and 50 %",
       [](driver::ScanSettings& s) {
         s.mode = 5;
         s.resolution = 300;
         s.scale = 50;
       },
       {254, 508, 1270, 1524},
       {"300R", "300S", "720X", "1440Y", "2880P", "2880Q", "4T", "8G", "1I", "0M", "50E", "50F", "0L", "0K"}},
      {"mode outside the table goes out as line art",
       [](driver::ScanSettings& s) { s.mode = 9; },
       page,
       {"100R", "100S", "0X", "0Y", "6120P", "10080Q", "0T", "0B", "1I", "0M", "100E", "100F", "0L", "0K"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    driver::CurrentSettings() = driver::DefaultSettings;
    c.change(driver::CurrentSettings());
    host->pageSelection = c.selection;
    // The previous case leaves its scan started and the channel open. Closing and clearing here
    // makes the bytes of each case begin with its own readiness check.
    driver::CloseScannerDevice();
    device->ClearWritten();
    ASSERT_EQ(SCANNERSTART(kOwner, &info), 1);
    EXPECT_EQ(Printable(device->Written()), Printable(kReadiness + Programming(c.commands) + kLineInquiries + kStart));
    // A started scan leaves the reset for SCANNEREXIT to send.
    EXPECT_TRUE(driver::State().scan.resetPending);
    EXPECT_TRUE(win16::MessageBoxLog().empty()) << "\"Scanner Ready\" is not shown";
  }
}

TEST_F(ScanTest, TheDescriptorDescribesTheImageOfTheCurrentSettings) {
  struct Case {
    INT16 mode;
    INT16 resolution;
    LONG width, height;
    DWORD bytesPerLine;
    WORD pixelBits, toneKind, imageKind;
    LONG dotsPerMetre;
    INT16 dotsPerCentimetre;
  };
  // The page is 8.5 by 14 inches, so 300 dpi gives 2550 by 4200 pixels. Lines are padded to a
  // multiple of four bytes: 2550 bits need 319 bytes and take 320, 850 bits need 107 and take 108,
  // and 425 gray bytes take 428. Dots per metre and per centimetre are rounded to the nearest: 50
  // dpi is 19.685 per centimetre and becomes 20, where cutting off would give 19.
  const Case cases[] = {
      {0, 300, 2550, 4200, 320, 1, 1, 1, 11811, 118},
      {2, 100, 850, 1400, 108, 1, 1, 2, 3937, 39},
      {5, 50, 425, 700, 428, 8, 2, 3, 1969, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    driver::CurrentSettings().mode = c.mode;
    driver::CurrentSettings().resolution = c.resolution;
    // The fake host converts the selection with its own resolution, so it has to agree with the
    // setting or the expected width and height would not come out.
    host->resolutionForPixels = c.resolution;
    std::memset(&info, 0xAA, sizeof info);
    // The return value repeats the descriptor's dots per centimetre.
    EXPECT_EQ(SCANNERGETINFO(&info), c.dotsPerCentimetre);
    EXPECT_EQ(info.headerSize, 28u);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.bytesPerLine, c.bytesPerLine);
    EXPECT_EQ(driver::State().scan.hostBytesPerLine, c.bytesPerLine);
    EXPECT_EQ(info.pixelBits, c.pixelBits);
    EXPECT_EQ(info.toneKind, c.toneKind);
    EXPECT_EQ(info.imageKind, c.imageKind);
    EXPECT_EQ(info.xDotsPerMetre, c.dotsPerMetre);
    EXPECT_EQ(info.yDotsPerMetre, c.dotsPerMetre);
    EXPECT_EQ(info.dotsPerCentimetre, c.dotsPerCentimetre);
    EXPECT_EQ(info.reserved36 | info.reserved38 | info.reserved40, 0);
    for (BYTE b : info.reserved30) EXPECT_EQ(b, 0xAA) << "the host's bytes stay";
  }
  EXPECT_TRUE(device->calls.empty()) << "the scanner is not touched";
}

TEST_F(ScanTest, GetInfoTakesTheSelectionFromThePageWindow) {
  host->pageSelection = {100, 200, 1100, 2200};
  SCANNERGETINFO(&info);
  const auto& s = driver::CurrentSettings();
  // The call has a side effect: the host's selection replaces the four edges in the current
  // settings, and a later start programs the scanner from them.
  EXPECT_EQ((std::array<INT16, 4>{s.left, s.top, s.right, s.bottom}), host->pageSelection);
  // Each callback needs the result of the one before: the selection is converted to pixels, and
  // the pixel width goes into the request for the line size.
  EXPECT_EQ(host->CallNames(), (std::vector<std::string>{"HOSTGETRECT", "HOSTRECTTOPIXELS", "HOSTBYTESPERLINE"}));
  EXPECT_EQ(host->CallsOf("HOSTBYTESPERLINE")[0].args, (std::vector<std::int64_t>{info.width, 1, 0}));
}

TEST_F(ScanTest, AModeOutsideTheTableLeavesToneAndImageKindAsTheHostHadThem) {
  driver::CurrentSettings().mode = 7;
  SCANNERGETINFO(&info);
  EXPECT_EQ(info.pixelBits, 1);
  // These two fields still hold the 0xAA filler from SetUp, while the pixel size falls back to 1
  // bit.
  EXPECT_EQ(info.toneKind, 0xAAAA);
  EXPECT_EQ(info.imageKind, 0xAAAA);
  ASSERT_EQ(SCANNERSTART(kOwner, &info), 1);
  EXPECT_EQ(driver::State().scan.deviceBitsPerPixel, 1);
}

TEST_F(ScanTest, OnlyAModelTextBeginningWith9195TurnsOnEightBitGray) {
  struct Step {
    const char* model;
    bool eightBitGray;
  };
  // The order of the rows matters, because the flag stays set once a matching model has been seen:
  // XYZ reports true only since 9195 came before it. The text 919 is too short to match, and 8195A
  // differs in its first character.
  const Step steps[] = {{"919", false}, {"8195A", false}, {"9195", true}, {"XYZ", true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.model);
    // No new InstallScanner is needed, as the scanner's callback reads the model when it answers.
    scanner.model = s.model;
    char text[80];
    EXPECT_EQ(driver::CheckScannerReady(text, 80), 1);
    EXPECT_STREQ(text, "Scanner Ready");
    EXPECT_EQ(driver::State().scan.eightBitGray, s.eightBitGray);
  }
}

TEST_F(ScanTest, StartFailuresShowTheirMessagesAndLeaveNoResetPending) {
  struct Case {
    const char* name;
    std::function<void(ScanTest&)> arrange;
    std::vector<std::string> boxes;
  };
  // The number given to Fail is how many writes still pass. Readiness takes 1 write and the 14
  // settings with their status inquiries take 28, so 29 makes the first line inquiry fail and 32,
  // after the three line inquiries, the scan start. With 5, readiness and two settings pass and 0X
  // fails. The last three cases show a single box, because a failure after the programming does
  // not offer the transmission retry.
  const Case cases[] = {
      {"device missing at the readiness check",
       [](ScanTest&) { win16::MapDeviceToNothing("_DIRUV"); },
       {"DIRUV.SYS is not present!"}},
      {"no answer to the model inquiry",
       [](ScanTest& t) { t.scanner.silentModelInquiries = 1; },
       {"Scanner is Not Ready"}},
      {"empty model text", [](ScanTest& t) { t.scanner.model = ""; }, {"Scanner is Not Ready"}},
      {"device gone while programming",
       [](ScanTest& t) {
         // The conversion to pixels runs after the readiness check and before the programming,
         // which makes it the place to lose the device in between. Two opens must fail: the one
         // made by the programming, and the further one that the error report makes before trying
         // to clear the error.
         t.host->onRectToPixels = [&t](INT16* pixels, const INT16*) {
           pixels[0] = pixels[1] = 0;
           pixels[2] = pixels[3] = 8;
           driver::CloseScannerDevice();
           t.device->Fail(DeviceCallKind::Open);
           t.device->Fail(DeviceCallKind::Open);
         };
       },
       {"Error opening the scanner device.", "Transmission Error to Scanner"}},
      {"parameter rejected",
       [](ScanTest& t) { t.scanner.statusAfter["\x1b*a0T"] = 3; },
       {"Error setting scan parameters.", "Transmission Error to Scanner"}},
      {"parameter not written",
       [](ScanTest& t) { t.device->Fail(DeviceCallKind::Write, 5); },
       {"Error setting scan parameters.", "Transmission Error to Scanner"}},
      {"line inquiry not written",
       [](ScanTest& t) { t.device->Fail(DeviceCallKind::Write, 29); },
       {"Error performing Inquire command."}},
      {"scan start not written",
       [](ScanTest& t) { t.device->Fail(DeviceCallKind::Write, 32); },
       {"Error performing Inquire command."}},
      {"line inquiry not answered",
       [](ScanTest& t) { t.scanner.silentInquiry = 1025; },
       {"Error reading Inquire data."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a freshly loaded driver, so no open channel, flag or armed failure carries
    // over from the case before.
    TearDown();
    SetUp();
    c.arrange(*this);
    FocusOnAWindow();
    // Message boxes answer Cancel by default, so no case enters a second attempt.
    EXPECT_EQ(SCANNERSTART(kOwner, &info), -1);
    EXPECT_EQ(BoxTexts(), c.boxes);
    for (const auto& box : win16::MessageBoxLog()) {
      EXPECT_EQ(box.caption, "DODE DOZ300u");
      EXPECT_EQ(box.style, 0x15u);
    }
    // A freshly loaded driver has a reset pending, so a failed start has to take the flag back
    // rather than just leave it alone.
    EXPECT_FALSE(driver::State().scan.resetPending);
    EXPECT_EQ(device->Written().find(kStart), std::string::npos);
  }
}

TEST_F(ScanTest, MessagesOfTheStartBelongToTheOwnerAndThoseOfProgrammingToTheFocus) {
  // The very first setting is refused, so any parameter sent after the refusal would stand out.
  scanner.statusAfter["\x1b*a100R"] = 1;
  const HWND focus = FocusOnAWindow();
  EXPECT_EQ(SCANNERSTART(kOwner, &info), -1);
  ASSERT_EQ(win16::MessageBoxLog().size(), 2u);
  EXPECT_EQ(win16::MessageBoxLog()[0].owner, focus) << "reported by the programming";
  EXPECT_EQ(win16::MessageBoxLog()[1].owner, kOwner);
  // Setting, status inquiry and clear command must follow each other directly; a command in
  // between would break the match.
  EXPECT_NE(device->Written().find("\x1b*a100R" + kStatus + "\x1b*oE"), std::string::npos)
      << "the report clears the scanner's error and no further parameter follows";
}

TEST_F(ScanTest, RetryChecksAgainOrProgramsAgainFromTheFirstCommand) {
  scanner.silentModelInquiries = 1;
  scanner.statusAfter["\x1b*a0M"] = 2;
  // Retry repeats the readiness check, Cancel closes the report of the rejected setting, where the
  // answer makes no difference, and the last Retry starts the programming again.
  AnswerBoxes({IDRETRY, IDCANCEL, IDRETRY});
  ASSERT_EQ(SCANNERSTART(kOwner, &info), 1);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Scanner is Not Ready", "Error setting scan parameters.",
                                                  "Transmission Error to Scanner"}));
  const std::string& w = device->Written();
  EXPECT_EQ(w.substr(0, 2 * kReadiness.size()), kReadiness + kReadiness);
  // The first attempt ends at 0M, the setting that is refused. Its status is reported once, so the
  // second attempt gets past it and sends all 14 settings.
  const std::string firstTry = Programming({"100R", "100S", "0X", "0Y", "6120P", "10080Q", "0T", "0B", "1I", "0M"});
  const std::string secondTry =
      Programming({"100R", "100S", "0X", "0Y", "6120P", "10080Q", "0T", "0B", "1I", "0M", "100E", "100F", "0L", "0K"});
  EXPECT_EQ(Printable(w.substr(2 * kReadiness.size())),
            Printable(firstTry + "\x1b*oE" + secondTry + kLineInquiries + kStart));
  // Neither retry goes back to the page window, so both attempts use the same selection.
  EXPECT_EQ(host->CallsOf("HOSTGETRECT").size(), 1u) << "the descriptor is filled once";
}

TEST_F(ScanTest, ADeviceLineThatWouldNotFitTheHostLineIsRefusedBeforeAnyImageIsRead) {
  struct Case {
    const char* name;
    INT16 mode;
    const char* model;
    INT16 bytesPerLine;
  };
  // The small selection at 100 dpi: 100 pixels; host lines of 16 bytes (1 bit) or 100 bytes (8 bits).
  const Case cases[] = {
      {"line art, one byte too many", 0, "9195A", 17},
      {"8-bit gray, far too many", 5, "9195A", 30000},
      {"4-bit gray widens past the host line", 5, "ABC", 51},
      {"negative", 5, "9195A", -4},
  };
  // A line is judged by the room it takes in the host's buffer, not by its size on the wire: 51
  // bytes of 4-bit gray widen to 102 and exceed 100, while 17 bytes of line art exceed 16
  // directly. A negative size is refused too, before it can serve as a read length.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    SmallSelection();
    driver::CurrentSettings().mode = c.mode;
    scanner.model = c.model;
    scanner.bytesPerLine = c.bytesPerLine;
    device->onWrite = nullptr;
    InstallScanner(scanner);
    EXPECT_EQ(SCANNERSTART(kOwner, &info), -1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error reading Inquire data."});
    const std::string& w = device->Written();
    // The refusal comes straight after the answer to 1025: neither the last line inquiry nor the
    // scan start is sent.
    EXPECT_EQ(w.find("\x1b*s1026E"), std::string::npos);
    EXPECT_EQ(w.find(kStart), std::string::npos);
    EXPECT_FALSE(driver::State().scan.resetPending);
    BYTE buffer[64];
    std::memset(buffer, 0x5A, sizeof buffer);
    // The stray read still returns the number of lines asked for, so the unchanged buffer is what
    // shows that nothing was read.
    EXPECT_EQ(SCANNERREAD(buffer, 1), 1) << "a stray read after the refusal reads nothing";
    EXPECT_EQ(buffer[0], 0x5A);
  }
}

TEST_F(ScanTest, DeviceLinesThatFitExactlyAreAccepted) {
  // These are the largest sizes that fit a host line of 100 bytes: 100 as they are, and 50 that
  // double to 100.
  const std::pair<const char*, INT16> cases[] = {{"9195A", 100}, {"ABC", 50}};
  for (const auto& [model, bytes] : cases) {
    SCOPED_TRACE(model);
    TearDown();
    SetUp();
    SmallSelection();
    driver::CurrentSettings().mode = 5;
    scanner.model = model;
    scanner.bytesPerLine = bytes;
    InstallScanner(scanner);
    EXPECT_EQ(SCANNERSTART(kOwner, &info), 1);
    // The state keeps the size on the wire, 50 for packed gray, because that is the length of each
    // line read.
    EXPECT_EQ(driver::State().scan.deviceBytesPerLine, bytes);
  }
}

// An answer of 0 bytes per line was read like any other: the scan starts, and each line reads no
// bytes and leaves the host's buffer as it was.
TEST_F(ScanTest, ADeviceLineOfZeroBytesStartsTheScanAndReadsNothing) {
  SmallSelection();
  InstallScanner(scanner);
  // In the scripted scanner's answers a line size of 0 means that the size is worked out from the
  // geometry, so a real answer of 0 has to come from a separate responder.
  device->Respond("\x1b*s1025E", linktest::NumericReply(1025, 0));
  scanner.silentInquiry = 1025;  // the answer above stands in for the scanner's own
  ASSERT_EQ(SCANNERSTART(kOwner, &info), 1);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_EQ(driver::State().scan.deviceBytesPerLine, 0);
  EXPECT_NE(device->Written().find(kStart), std::string::npos);
  EXPECT_TRUE(driver::State().scan.resetPending);
  BYTE buffer[64];
  std::memset(buffer, 0x5A, sizeof buffer);
  // Three lines are reported as delivered although none has any bytes, and no error is shown.
  EXPECT_EQ(SCANNERREAD(buffer, 3), 3);
  EXPECT_EQ(std::count(buffer, buffer + sizeof buffer, BYTE{0x5A}), static_cast<long>(sizeof buffer));
  EXPECT_TRUE(BoxTexts().empty());
}

// Adds a started gray scan to the fixture. The small selection at 100 dpi gives host lines of 100
// bytes, so line n of a read begins at offset 100 * n in the buffer.
class ScanReadTest : public ScanTest {
 protected:
  // Starts a gray scan of the small selection with the given model and device lines.
  void StartGray(const char* model, INT16 deviceBytes, std::string image) {
    // Selection, mode and scanner answers must be in place before the start, which turns them into
    // the descriptor and the line sizes.
    SmallSelection();
    driver::CurrentSettings().mode = 5;
    scanner.model = model;
    scanner.bytesPerLine = deviceBytes;
    scanner.image = std::move(image);
    InstallScanner(scanner);
    ASSERT_EQ(SCANNERSTART(kOwner, &info), 1);
  }
  // Room for ten host lines, filled with a value that the test images do not contain, so bytes
  // that were not written can be recognised.
  std::vector<BYTE> buffer = std::vector<BYTE>(1000, 0x77);
};

TEST_F(ScanReadTest, FourBitGrayIsWidenedInPlaceLineByLine) {
  // Two device lines of 50 bytes. The byte 3C becomes 30 and C0, and 0F becomes 00 and F0: each
  // half moves to the top of its own byte, high half first.
  std::string image(50, '\x3C');
  image += std::string(50, '\x0F');
  StartGray("ABC", 50, image);
  ASSERT_EQ(driver::State().scan.deviceBitsPerPixel, 4);
  EXPECT_EQ(info.pixelBits, 8) << "the host gets 8 bits per pixel";
  ASSERT_EQ(SCANNERREAD(buffer.data(), 2), 2);
  for (int i = 0; i < 100; i += 2) {
    ASSERT_EQ(buffer[i], 0x30) << i;
    ASSERT_EQ(buffer[i + 1], 0xC0) << i;
    ASSERT_EQ(buffer[100 + i], 0x00) << i;
    ASSERT_EQ(buffer[100 + i + 1], 0xF0) << i;
  }
  EXPECT_EQ(buffer[200], 0x77);
  const auto reads = device->CallsOf(DeviceCallKind::Read);
  ASSERT_GE(reads.size(), 2u);
  // The start's inquiries are in the call list as well, so the image reads are looked up from its
  // end.
  EXPECT_EQ(reads[reads.size() - 2].count, 50u) << "one read per line of exactly the device's size";
  EXPECT_EQ(reads.back().count, 50u);
}

TEST_F(ScanReadTest, EightBitLinesArriveAsReadAtTheHostsLineDistance) {
  std::string image;
  // The lines follow each other every 90 bytes on the wire but every 100 in the buffer. A
  // different value per line would expose a line placed at the wrong distance.
  for (int line = 0; line < 3; ++line) image += std::string(90, static_cast<char>(0x10 + line));
  StartGray("9195A", 90, image);
  ASSERT_EQ(SCANNERREAD(buffer.data(), 3), 3);
  for (int line = 0; line < 3; ++line) {
    EXPECT_EQ(buffer[line * 100], 0x10 + line);
    EXPECT_EQ(buffer[line * 100 + 89], 0x10 + line);
    EXPECT_EQ(buffer[line * 100 + 90], 0x77) << "the rest of the host line is not written";
  }
}

TEST_F(ScanReadTest, NoMoreDataReturnsTheLinesWantedAndWritesNothing) {
  StartGray("9195A", 100, std::string(100, '\x01'));
  // One line of data exists and three are asked for. Data that ends exactly between two lines is
  // not an error, and the full count comes back, so the host cannot see from the result that two
  // lines are missing.
  ASSERT_EQ(SCANNERREAD(buffer.data(), 3), 3);
  EXPECT_EQ(buffer[99], 0x01);
  EXPECT_EQ(buffer[100], 0x77) << "the lines not filled keep what the host had";
  EXPECT_TRUE(win16::MessageBoxLog().empty());
  EXPECT_EQ(SCANNERREAD(buffer.data() + 500, 2), 2);
  EXPECT_EQ(buffer[500], 0x77);
}

TEST_F(ScanReadTest, AShortLineOrAHangUpEndsTheReadWithAnErrorAndKeepsTheLinesDelivered) {
  struct Case {
    const char* name;
    bool hangUp;
    std::size_t bytes;
  };
  // 150 bytes are one whole line and half of the next, which counts as an error, unlike data that
  // stops at a line's end. The 200 bytes of the second case do stop at a line's end, and there the
  // hang-up makes the difference.
  for (const Case c : {Case{"short line", false, 150}, Case{"hang-up after two lines", true, 200}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    StartGray("9195A", 100, std::string(c.bytes, '\x42'));
    // The hang-up comes after the start, which still needs the device's answers.
    if (c.hangUp) device->HangUp();
    const HWND focus = FocusOnAWindow();
    // The buffer belongs to the test object and survives TearDown and SetUp, so the first case's
    // lines would otherwise pass for the second's.
    std::fill(buffer.begin(), buffer.end(), 0x77);
    EXPECT_EQ(SCANNERREAD(buffer.data(), 4), -1);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error reading Image data."});
    EXPECT_EQ(win16::MessageBoxLog()[0].owner, focus);
    EXPECT_EQ(buffer[0], 0x42);
    EXPECT_EQ(buffer[99], 0x42);
    EXPECT_TRUE(driver::State().scan.resetPending) << "the exit still resets";
  }
}

TEST_F(ScanReadTest, ARequestForNoLinesReadsNothing) {
  StartGray("9195A", 100, std::string(100, '\x01'));
  // Removes the calls made by the start, so that an empty list proves the read itself left the
  // device alone.
  device->calls.clear();
  EXPECT_EQ(SCANNERREAD(buffer.data(), 0), 0);
  EXPECT_TRUE(device->calls.empty());
}

TEST_F(ScanTest, ExitResetsOnlyWhenAResetIsPendingAndAlwaysCloses) {
  struct Case {
    const char* name;
    std::function<void(ScanTest&)> before;
    const char* written;
  };
  // A reset is pending after a started scan and also right after load, but it is sent only over an
  // open channel. A failed start withdraws it, so the exit then closes without writing.
  const Case cases[] = {
      {"after a started scan, stopped early", [](ScanTest& t) { ASSERT_EQ(SCANNERSTART(kOwner, &t.info), 1); }, "\\eE"},
      {"after a failed start",
       [](ScanTest& t) {
         t.scanner.silentModelInquiries = 1;
         ASSERT_EQ(SCANNERSTART(kOwner, &t.info), -1);
       },
       ""},
      {"right after load with the channel open", [](ScanTest& t) { t.OpenChannel(); }, "\\eE"},
      {"right after load with the channel closed", [](ScanTest&) {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.before(*this);
    // Drops the bytes written by the start, leaving only what the exit sends.
    device->ClearWritten();
    device->calls.clear();
    EXPECT_EQ(SCANNEREXIT(), 0);
    EXPECT_EQ(Printable(device->Written()), c.written);
    EXPECT_EQ(driver::State().channel.handle, 0);
    EXPECT_FALSE(driver::State().scan.resetPending);
    // The device's own count confirms the close; the driver's handle being 0 would not show a
    // handle left open.
    EXPECT_EQ(device->openHandles(), 0);
    device->calls.clear();
    EXPECT_EQ(SCANNEREXIT(), 0) << "a second exit only returns 0";
    EXPECT_TRUE(device->calls.empty());
  }
}

}  // namespace
