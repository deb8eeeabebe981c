// The emulator's options as a command line reads them.
#include "scanner/emulator_cli.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace scanner {
namespace {

// Parses the arguments as the emulator's command line; the message of a refusal, or "".
std::string Parse(std::vector<std::string> args, EmulatorCliSettings& settings) {
  // The app lives for one call only, while the settings belong to the caller, who reads the parsed
  // values from them after the return.
  CLI::App app;
  AddEmulatorOptions(app, settings);
  // CLI11 takes a vector of arguments last one first, so {"--model", "9100"} has to go in as
  // {"9100", "--model"}. In the written order a value would be met before its option.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // The settings are filled here; the call before it only declares the options.
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // ParseError is the base class of CLI11's parse failures, so one handler covers them. An
    // exception of another type leaves the helper and fails the test.
    return e.what();
  }
  return "";
}

TEST(ScannerCli, DefaultsAreTheDevicesOwn) {
  EmulatorCliSettings s;
  ASSERT_EQ(Parse({}, s), "");
  EXPECT_EQ(s.options.model, "9195A");
  EXPECT_EQ(s.options.dateCode, "3215");
  EXPECT_EQ(s.options.resolutionRange.min, 12);
  EXPECT_EQ(s.options.resolutionRange.max, 300);
  EXPECT_EQ(s.options.scaleRange.max, 1620);
  EXPECT_EQ(s.options.currentError, DeviceError::kNone);
}

// Each value differs from the default checked above or sets a fault, so an option that is parsed
// but not stored shows up.
TEST(ScannerCli, EveryOptionReachesTheDevice) {
  EmulatorCliSettings s;
  // The values -100,100 and -50,50 begin with a dash and must still be read as values, not as
  // options.
  ASSERT_EQ(Parse({"--model",
                   "9100",
                   "--date-code",
                   "4012",
                   "--resolution-range",
                   "50,600",
                   "--scale-range",
                   "10,400",
                   "--brightness-range",
                   "-100,100",
                   "--contrast-range",
                   "-50,50",
                   "--current-error",
                   "paper-jam",
                   "--fail-command",
                   "aR",
                   "--fail-command",
                   "f0S=hardware-failure",
                   "--no-answer",
                   "257",
                   "--overlong-reply",
                   "10323",
                   "--overlong-block",
                   "3",
                   "--paper-jam-after",
                   "5",
                   "--hardware-failure-after",
                   "6",
                   "--short-line",
                   "2",
                   "--hang-up-after",
                   "7",
                   "--line-delay-ms",
                   "3",
                   "--dpi",
                   "150",
                   "--transcript",
                   "t.txt",
                   "--link",
                   "/tmp/scanner"},
                  s),
            "");
  const EmulatorOptions& o = s.options;
  EXPECT_EQ(o.model, "9100");
  EXPECT_EQ(o.dateCode, "4012");
  EXPECT_EQ(o.resolutionRange.min, 50);
  EXPECT_EQ(o.resolutionRange.max, 600);
  EXPECT_EQ(o.scaleRange.min, 10);
  EXPECT_EQ(o.brightnessRange.min, -100);
  EXPECT_EQ(o.contrastRange.max, 50);
  EXPECT_EQ(o.currentError, DeviceError::kPaperJam);
  // Giving --fail-command twice must add up, not replace. The size is asserted first because the
  // next check indexes the second entry.
  ASSERT_EQ(o.faults.failingCommands.size(), 2u);
  EXPECT_EQ(o.faults.failingCommands[1].error, DeviceError::kHardwareFailure);
  EXPECT_TRUE(o.faults.silentInquiries.contains(257));
  EXPECT_TRUE(o.faults.overlongReplies.contains(10323));
  EXPECT_TRUE(o.faults.overlongBlocks.contains(3));
  EXPECT_EQ(o.faults.paperJamAfterLines, 5);
  EXPECT_EQ(o.faults.hardwareFailureAfterLines, 6);
  EXPECT_EQ(o.faults.shortLine, 2);
  EXPECT_EQ(o.faults.hangUpAfterLines, 7);
  EXPECT_EQ(o.faults.lineDelay.count(), 3);
  EXPECT_EQ(s.imageDotsPerInch, 150);
  EXPECT_EQ(s.transcriptPath, "t.txt");
  EXPECT_EQ(s.linkPath, "/tmp/scanner");
}

TEST(ScannerCli, RefusesWhatItCannotUse) {
  // The pairs cover reversed bounds, a missing bound, text for numbers, values out of range,
  // unknown names, an unreadable picture and a model text of 300 characters.
  const std::vector<std::vector<std::string>> cases = {
      {"--resolution-range", "600,50"},   {"--resolution-range", "50"},
      {"--scale-range", "a,b"},           {"--resolution-range", "12,40000"},
      {"--current-error", "bogus"},       {"--fail-command", "R"},
      {"--overlong-block", "257"},        {"--short-line", "0"},
      {"--paper-jam-after", "-1"},        {"--image", "/nonexistent/picture.png"},
      {"--model", std::string(300, 'x')},
  };
  for (const auto& args : cases) {
    // Cutting the value at 20 characters keeps the 300-character model out of the failure message.
    SCOPED_TRACE(args[0] + " " + args[1].substr(0, 20));
    // Fresh settings for each case keep a refused one from leaving values behind for the next.
    EmulatorCliSettings s;
    EXPECT_NE(Parse(args, s), "");
  }
}

}  // namespace
}  // namespace scanner
