// The device side of the command language: bytes in, state and reply bytes out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "scanner/emulator.h"
#include "tests/scanner/scan_session.h"

namespace scanner {
namespace {

using testing::Exchange;

// Kept apart from the text after it, because a hex escape takes in every hex digit that follows:
// "\x1bE" would be one escape, not an escape and the letter E.
const std::string kEsc = "\x1b";

// One conversation with a fresh emulator: the bytes sent and the exact bytes expected back. Both
// functions are optional and skipped when null.
struct InterpreterCase {
  const char* name;
  std::string input;
  std::string reply;
  // Runs before the emulator is built, since the options are handed to its constructor.
  std::function<void(EmulatorOptions&)> configure = nullptr;
  // Looks at the state after the whole input, for effects that no reply shows.
  std::function<void(const Emulator&)> check = nullptr;
};

// Many inputs end with inquiry 257 because settings send no reply: its number shows whether they
// were accepted, 0 for no error, 1 unknown command, 2 parameter, 3 illegal window, 4 command
// error. Lengths count 720 to the inch, so 1000 at 100 dpi is 138.9 and gives 138 pixels. Bytes
// per line round up instead: 138 pixels of line art take 18 bytes.
std::vector<InterpreterCase> Cases() {
  return {
      {"model text is a block", kEsc + "*s3E", kEsc + "*s3d5W9195A"},
      {"date code is a block", kEsc + "*s4E", kEsc + "*s4d4W3215"},
      {"status without error", kEsc + "*s257E", kEsc + "*s257d0E"},
      {"current error none ends with its N", kEsc + "*s259E", kEsc + "*s259dN"},
      {"default ranges",
       kEsc + "*s10317L" + kEsc + "*s10317H" + kEsc + "*s10316L" + kEsc + "*s10316H" + kEsc + "*s10323L" + kEsc +
           "*s10323H" + kEsc + "*s10310L" + kEsc + "*s10310H",
       kEsc + "*s10317d-127L" + kEsc + "*s10317d127H" + kEsc + "*s10316d-127L" + kEsc + "*s10316d127H" + kEsc +
           "*s10323d12L" + kEsc + "*s10323d300H" + kEsc + "*s10310d2L" + kEsc + "*s10310d1620H"},
      {"configured ranges", kEsc + "*s10323L" + kEsc + "*s10323H" + kEsc + "*s10310H",
       kEsc + "*s10323d50L" + kEsc + "*s10323d600H" + kEsc + "*s10310d400H",
       [](EmulatorOptions& o) {
         // The lower bound answers an inquiry ending in L and the upper one an inquiry ending in
         // H, so 50 and 600 come back separately.
         o.resolutionRange = {50, 600};
         o.scaleRange = {10, 400};
       }},
      {"several commands in one write", kEsc + "*a100R" + kEsc + "*a100S" + kEsc + "*s10323E" + kEsc + "*s257E",
       kEsc + "*s10323d100E" + kEsc + "*s257d0E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().resolutionY, 100); }},
      {"negative value", kEsc + "*a-20L" + kEsc + "*s10317E", kEsc + "*s10317d-20E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().brightness, -20); }},
      {"every scan parameter is kept",
       kEsc + "*a200R" + kEsc + "*a150S" + kEsc + "*a283X" + kEsc + "*a100Y" + kEsc + "*a1000P" + kEsc + "*a2000Q" +
           kEsc + "*a3T" + kEsc + "*a8G" + kEsc + "*a2J" + kEsc + "*a1B" + kEsc + "*a0I" + kEsc + "*a1M" + kEsc +
           "*a50E" + kEsc + "*a75F" + kEsc + "*a10L" + kEsc + "*a-10K" + kEsc + "*s257E",
       kEsc + "*s257d0E", nullptr,
       [](const Emulator& e) {
         // Horizontal and vertical settings get different values, such as 200 and 150 for the
         // resolution, so a command stored in the wrong one of the two is caught.
         const ScanParameters& p = e.Parameters();
         EXPECT_EQ(p.resolutionX, 200);
         EXPECT_EQ(p.resolutionY, 150);
         EXPECT_EQ(p.left, 283);
         EXPECT_EQ(p.top, 100);
         EXPECT_EQ(p.width, 1000);
         EXPECT_EQ(p.height, 2000);
         EXPECT_EQ(p.dataType, DataType::kHalftone);
         // The gray depth is kept although the data type is halftone; one setting does not reset
         // the other.
         EXPECT_EQ(p.grayBits, 8);
         EXPECT_EQ(p.pattern, HalftonePattern::kBayer4x4);
         EXPECT_TRUE(p.autoBackground);
         EXPECT_FALSE(p.normalPolarity);
         EXPECT_TRUE(p.mirror);
         EXPECT_EQ(p.scaleX, 50);
         EXPECT_EQ(p.scaleY, 75);
         EXPECT_EQ(p.brightness, 10);
         EXPECT_EQ(p.contrast, -10);
       }},
      {"value above range is clamped with a parameter error", kEsc + "*a400R" + kEsc + "*s257E" + kEsc + "*s259E",
       kEsc + "*s257d2E" + kEsc + "*s259d2E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().resolutionX, 300); }},
      {"value below range is clamped", kEsc + "*a-200K" + kEsc + "*s257E", kEsc + "*s257d2E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().contrast, -127); }},
      {"unknown data type is refused", kEsc + "*a2T" + kEsc + "*s257E", kEsc + "*s257d2E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().dataType, DataType::kLineArt); }},
      {"huge number neither wraps nor crashes", kEsc + "*a99999999999999999999999999999999999999R" + kEsc + "*s257E",
       kEsc + "*s257d2E", nullptr, [](const Emulator& e) { EXPECT_EQ(e.Parameters().resolutionX, 300); }},
      {"huge negative number", kEsc + "*a-99999999999999999999L" + kEsc + "*s257E", kEsc + "*s257d2E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().brightness, -127); }},
      {"negative extent", kEsc + "*a-5P" + kEsc + "*s257E", kEsc + "*s257d2E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().width, 0); }},
      {"window beyond the platen", kEsc + "*a6000X" + kEsc + "*a200P" + kEsc + "*s257E" + kEsc + "*s259E",
       kEsc + "*s257d3E" + kEsc + "*s259d3E", nullptr, [](const Emulator& e) { EXPECT_EQ(e.Parameters().width, 120); }},
      {"height beyond the platen", kEsc + "*a10081Q" + kEsc + "*s257E", kEsc + "*s257d3E"},
      {"unknown setting letter", kEsc + "*a5Z" + kEsc + "*s257E" + kEsc + "*s259E",
       kEsc + "*s257d1E" + kEsc + "*s259d1E"},
      {"unknown group", kEsc + "*q5X" + kEsc + "*s257E", kEsc + "*s257d1E"},
      {"unknown inquiry gets no reply", kEsc + "*s999E" + kEsc + "*s257E", kEsc + "*s257d1E"},
      {"escape and a capital other than the reset", kEsc + "Z" + kEsc + "*s257E", kEsc + "*s257d1E"},
      {"command without terminator is given up at the next escape", kEsc + "*a12" + kEsc + "*s257E" + kEsc + "*s259E",
       kEsc + "*s257d4E" + kEsc + "*s259d4E", nullptr,
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().resolutionX, 300); }},
      {"setting without a number", kEsc + "*aR" + kEsc + "*s257E", kEsc + "*s257d4E"},
      {"broken sequence", kEsc + "*5a" + kEsc + "*s257E", kEsc + "*s257d4E"},
      {"garbage outside commands is ignored", std::string("xyz\x80\xff\0\r\n", 8) + kEsc + "*s257E" + "junk",
       kEsc + "*s257d0E"},
      {"clear error", kEsc + "*a400R" + kEsc + "*oE" + kEsc + "*s257E", kEsc + "*s257d0E"},
      {"reset restores the parameters and keeps the error",
       kEsc + "*a100R" + kEsc + "*a999S" + kEsc + "E" + kEsc + "*s10323E" + kEsc + "*s257E",
       kEsc + "*s10323d300E" + kEsc + "*s257d2E"},
      {"line sizes in gray",
       kEsc + "*a100R" + kEsc + "*a100S" + kEsc + "*a1000P" + kEsc + "*a720Q" + kEsc + "*a4T" + kEsc + "*s1024E" +
           kEsc + "*s1025E" + kEsc + "*s1026E",
       kEsc + "*s1024d138E" + kEsc + "*s1025d138E" + kEsc + "*s1026d100E"},
      {"line sizes in 4-bit gray of another model",
       kEsc + "*a100R" + kEsc + "*a1000P" + kEsc + "*a4T" + kEsc + "*a8G" + kEsc + "*s1025E", kEsc + "*s1025d69E",
       [](EmulatorOptions& o) { o.model = "9100X"; }},
      {"line sizes in line art round up",
       kEsc + "*a100R" + kEsc + "*a1000P" + kEsc + "*a0T" + kEsc + "*s1024E" + kEsc + "*s1025E",
       kEsc + "*s1024d138E" + kEsc + "*s1025d18E"},
      {"scale enters the pixel count",
       kEsc + "*a100R" + kEsc + "*a100S" + kEsc + "*a1000P" + kEsc + "*a720Q" + kEsc + "*a50E" + kEsc + "*a250F" +
           kEsc + "*s1024E" + kEsc + "*s1026E",
       kEsc + "*s1024d69E" + kEsc + "*s1026d250E"},
      {"widest configured ranges do not overflow the line size",
       kEsc + "*a32767R" + kEsc + "*a32767S" + kEsc + "*a32767E" + kEsc + "*a32767F" + kEsc + "*s1024E" + kEsc +
           "*s1026E",
       kEsc + "*s1024d91262484E" + kEsc + "*s1026d150314680E",
       [](EmulatorOptions& o) {
         // The full width is 6120 units, so the line is 6120 * 32767 * 32767 / (720 * 100) =
         // 91262484 pixels after rounding down. The product before the division is about 6.6e12,
         // far more than 32 bits hold.
         o.resolutionRange = o.scaleRange = {1, 32767};
       }},
      {"full page at 300 dpi", kEsc + "*s1024E" + kEsc + "*s1025E" + kEsc + "*s1026E",
       kEsc + "*s1024d2550E" + kEsc + "*s1025d319E" + kEsc + "*s1026d4200E"},
      {"over-long numeric reply", kEsc + "*s10323H", kEsc + "*s10323d" + std::string(35, '0') + "300H",
       [](EmulatorOptions& o) { o.faults.overlongReplies = {10323}; }},
      {"over-long negative reply", kEsc + "*s10317L", kEsc + "*s10317d-" + std::string(34, '0') + "127L",
       [](EmulatorOptions& o) { o.faults.overlongReplies = {10317}; }},
      {"over-long block", kEsc + "*s3E", kEsc + "*s3d48W9195A" + std::string(43, '-'),
       [](EmulatorOptions& o) { o.faults.overlongBlocks = {3}; }},
      {"inquiry without an answer", kEsc + "*s3E" + kEsc + "*s257E", kEsc + "*s257d0E",
       [](EmulatorOptions& o) { o.faults.silentInquiries = {3}; }},
      {"command answered with an error status", kEsc + "*a100R" + kEsc + "*s257E" + kEsc + "*a50S" + kEsc + "*s257E",
       kEsc + "*s257d4E" + kEsc + "*s257d4E",
       [](EmulatorOptions& o) { o.faults.failingCommands = {*ParseFailingCommand("aR")}; },
       [](const Emulator& e) { EXPECT_EQ(e.Parameters().resolutionX, 100); }},
      {"failing command with a value and an error",
       kEsc + "*a100R" + kEsc + "*s257E" + kEsc + "*a150R" + kEsc + "*s257E", kEsc + "*s257d0E" + kEsc + "*s257d2E",
       [](EmulatorOptions& o) { o.faults.failingCommands = {*ParseFailingCommand("a150R=parameter")}; }},
      {"custom identity", kEsc + "*s3E" + kEsc + "*s4E", kEsc + "*s3d4WX100" + kEsc + "*s4d6W401299",
       [](EmulatorOptions& o) {
         // The number before the W in each reply is the length of the text, so it must follow
         // these values: 4 for "X100" and 6 for "401299".
         o.model = "X100";
         o.dateCode = "401299";
       }},
  };
}

// Plays one case on a new emulator and returns everything it replied. The state check runs here
// too, so it applies to both ways of writing.
std::string RunCase(const InterpreterCase& c, bool bytewise) {
  EmulatorOptions options;
  if (c.configure) c.configure(options);
  // The options have to be complete by now, as the emulator is built from them.
  Emulator emulator(options);
  std::string reply;
  if (bytewise) {
    // Replies are gathered after every single byte, so a command split anywhere must be remembered
    // between writes, and an answer must not come early, late or twice.
    for (char byte : c.input) reply += Exchange(emulator, std::string(1, byte));
  } else {
    reply = Exchange(emulator, c.input);
  }
  if (c.check) c.check(emulator);
  return reply;
}

// Runs each case twice, because a peer's writes may be cut at any place and the result must not
// depend on where.
TEST(ScannerInterpreter, RepliesAndStateForWholeAndSplitWrites) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunCase(c, false), c.reply) << "in one write";
    EXPECT_EQ(RunCase(c, true), c.reply) << "one byte per write";
  }
}

// Counting from 0, the prefix of escape, "*s259d" fills places 0 to 6, so place 7 holds the first
// character of the value. "4E" makes a reply of 9 characters, read at 7. "1004E" makes one of 12,
// read at 10, where the last digit, 4, stands.
TEST(ScannerInterpreter, CurrentErrorDecodesByPosition) {
  // The host reads a reply of up to 9 characters by character 7 and a longer one by
  // character 10.
  struct Case {
    DeviceError error;
    std::string reply;
    // Where the host looks, counted from 0.
    std::size_t position;
    char character;
    // The number inquiry 257 must give for the same error; for no error it is 0, while inquiry 259
    // answers N.
    int status;
  };
  const Case cases[] = {
      {DeviceError::kNone, kEsc + "*s259dN", 7, 'N', 0},
      {DeviceError::kCommand, kEsc + "*s259d4E", 7, '4', 4},
      {DeviceError::kUnknownCommand, kEsc + "*s259d1E", 7, '1', 1},
      {DeviceError::kParameter, kEsc + "*s259d2E", 7, '2', 2},
      {DeviceError::kIllegalWindow, kEsc + "*s259d3E", 7, '3', 3},
      {DeviceError::kPaperJam, kEsc + "*s259d1004E", 10, '4', 1004},
      {DeviceError::kHardwareFailure, kEsc + "*s259d1001E", 10, '1', 1001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(DeviceErrorName(c.error)));
    EmulatorOptions options;
    // Starts the device with the error already present, so no failing command is needed to cause
    // it.
    options.currentError = c.error;
    Emulator emulator(options);
    const std::string reply = Exchange(emulator, kEsc + "*s259E");
    EXPECT_EQ(reply, c.reply);
    // Compares two conditions: the reply is short exactly when the table expects the host to read
    // place 7.
    EXPECT_EQ(reply.size() <= 9, c.position == 7);
    // Stops the test before the next line could index beyond a reply that is too short.
    ASSERT_GT(reply.size(), c.position);
    EXPECT_EQ(reply[c.position], c.character);
    // Asked after 259, this also shows that reading the error does not clear it.
    EXPECT_EQ(Exchange(emulator, kEsc + "*s257E"), kEsc + "*s257d" + std::to_string(c.status) + "E");
  }
}

TEST(ScannerInterpreter, PeerThatNeverReadsCannotGrowTheOutput) {
  Emulator emulator;
  std::string flood;
  // Each inquiry is 9 bytes and its reply, with the default maximum of 300, is 13, so keeping all
  // the answers would take 130000 bytes.
  for (int i = 0; i < 10000; ++i) flood += kEsc + "*s10323H";
  // Everything goes in with one write and nothing is read in between, so the limit has to hold
  // within a single call.
  emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(flood.data()), flood.size()));
  EXPECT_LE(emulator.Pending(), Emulator::kMaxReplyBacklog);
  // The inquiries themselves are well formed; the command error tells the peer that its flood was
  // not fully answered.
  EXPECT_EQ(emulator.Error(), DeviceError::kCommand);
}

TEST(ScannerInterpreter, EndlessNumberKeepsBoundedState) {
  Emulator emulator;
  // 1 << 20 is 1048576 digits, far more than any integer type holds, so the value must stop
  // growing while the digits are still being consumed.
  std::string digits(1 << 20, '7');
  std::string bytes = kEsc + "*a" + digits + "R";
  emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  // The number ends up at the upper limit as any value above the range does, and the parameter
  // error below reports it.
  EXPECT_EQ(emulator.Parameters().resolutionX, 300);
  // An ordinary inquiry afterwards shows that the parser found the end of the long command and is
  // ready for the next one.
  EXPECT_EQ(Exchange(emulator, kEsc + "*s257E"), kEsc + "*s257d2E");
}

// The text is an optional group letter, an optional number, a final capital and optionally "="
// with an error name. Without a name the error is the command error.
TEST(ScannerFailingCommandOption, ReadsItsForms) {
  struct Case {
    const char* text;
    bool valid;
    // 0 stands for a command without a group, as in "E", the reset.
    char group;
    // No number differs from the number 0: "aR" carries none, while "f0S" carries 0. In the cases
    // above, "aR" also fails a command sent with 100, but "a150R" lets 100 pass and fails 150.
    std::optional<std::int64_t> number;
    char letter;
    DeviceError error;
  };
  // Refused texts include a setting letter without its group, a missing final letter, "none" or an
  // unknown word as the error, and characters left over after the number. Their other columns are
  // fillers that are not compared.
  const Case cases[] = {
      {"aR", true, 'a', std::nullopt, 'R', DeviceError::kCommand},
      {"a-5L", true, 'a', -5, 'L', DeviceError::kCommand},
      {"f0S=paper-jam", true, 'f', 0, 'S', DeviceError::kPaperJam},
      {"E", true, 0, std::nullopt, 'E', DeviceError::kCommand},
      {"s257E", true, 's', 257, 'E', DeviceError::kCommand},
      {"R", false, 0, std::nullopt, 0, DeviceError::kNone},
      {"a5", false, 0, std::nullopt, 0, DeviceError::kNone},
      {"aR=none", false, 0, std::nullopt, 0, DeviceError::kNone},
      {"aR=bogus", false, 0, std::nullopt, 0, DeviceError::kNone},
      {"a1x2R", false, 0, std::nullopt, 0, DeviceError::kNone},
      {"", false, 0, std::nullopt, 0, DeviceError::kNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto fault = ParseFailingCommand(c.text);
    // Has to come before the fields are read, because an empty result has none.
    ASSERT_EQ(fault.has_value(), c.valid);
    // Refused texts end here, having nothing more to compare.
    if (!fault) continue;
    EXPECT_EQ(fault->group, c.group);
    EXPECT_EQ(fault->number, c.number);
    EXPECT_EQ(fault->letter, c.letter);
    EXPECT_EQ(fault->error, c.error);
  }
}

}  // namespace
}  // namespace scanner
