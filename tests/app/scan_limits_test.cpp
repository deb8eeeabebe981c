// What dozscan says about a scan before the scanner is programmed: values the scanner's ranges
// change, and selections or images that cannot be scanned as asked.
#include "app/request/scan_limits.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "app/cli/cli.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"
#include "win16/platform.h"

namespace app {
namespace {

// The platform is reset around a whole test, not between the cases a test loops over, so those
// cases share its state along with the temporary folder and the two streams.
class ScanLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"scan", "-o", dir.File("scan.png")});
    return fakes::RunDozscan(std::move(args), out, err);
  }

  fakes::TempDir dir;
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order and destroyed in reverse.
  fakes::ScopedConfigHome config{dir.Path() / "config"};
  fakes::ScopedEnv noDevice{"DIRUV_DEVICE", std::nullopt};
  std::ostringstream out;
  std::ostringstream err;
};

// The numbers follow from the platen, 215.9 by 355.6 mm or 8.5 by 14 inches. At 300 dpi and 800 %
// its length is 14 * 300 * 8 = 33600 lines; 292 dpi gives 32704, while 293 would give 32816 and
// pass 32767. The last case asks for only 50 mm, about 4724 lines, and is refused for where it
// ends, since the offset above it counts too.
TEST_F(ScanLimitsTest, AScanThatCannotBeMadeAsAskedIsRefusedWithTheLimit) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"-x", "216"}, "dozscan: the selection reaches 216.0 mm across, beyond the platen's width of 215.9 mm\n"},
      {{"-l", "200", "-x", "50"}, "dozscan: the selection reaches 250.0 mm across"},
      {{"-t", "300", "-y", "60"},
       "dozscan: the selection reaches 360.0 mm down, beyond the platen's length of 355.6 mm"},
      {{"-x", "0.1", "-y", "0.1", "--resolution", "12", "--scale", "2"},
       "dozscan: the selection is narrower than one pixel at 12 dpi and 2 %\n"},
      {{"--resolution", "300", "--scale", "800"},
       "dozscan: the image would be 33600 lines tall at 300 dpi and 800 %, more than the 32767 lines the host can "
       "take; at 800 % the largest resolution that fits is 292 dpi, and at 300 dpi the largest scale that fits is "
       "780 %"},
      {{"--mode", "gray", "--resolution", "300", "--scale", "1620", "-y", "10"},
       "dozscan: the image would be 41310 pixels wide at 300 dpi and 1620 %, more than the 32767 pixels a line can "
       "hold; at 1620 % the largest resolution that fits is 237 dpi"},
      {{"-t", "300", "-y", "50", "--resolution", "300", "--scale", "800"},
       "dozscan: the image would reach down to line 33069 of the platen at 300 dpi and 800 %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    // A refused run may leave the config folder behind but no scan.png. The folder is shared by
    // the loop, so a file written in one case fails the later ones as well.
    EXPECT_TRUE(dir.Entries().empty() || dir.Entries() == std::vector<std::string>{"config"}) << "nothing written";
  }
}

// A value out of range is clamped to the nearer end and the run still exits with 0, unlike the
// requests refused above with 2.
TEST_F(ScanLimitsTest, AValueTheScannersRangeChangesIsSaidAndTheScanGoesOn) {
  struct Case {
    std::vector<std::string> args;
    const char* said;
    int width;
    // Resolution times scale: 12 dpi at 1620 % is 12 * 16.2 = 194.4 dpi in the image.
    double dpi;
  } cases[] = {
      {{"--resolution", "1200"},
       "dozscan: resolution 1200 dpi is outside the scanner's range 12..300; scanning at 300 dpi\n",
       117,
       300},
      {{"--resolution", "5"},
       "dozscan: resolution 5 dpi is outside the scanner's range 12..300; scanning at 12 dpi\n",
       4,
       12},
      {{"--scale", "5000", "--resolution", "12"},
       "dozscan: scale 5000 % is outside the scanner's range 2..1620; scanning at 1620 %\n",
       76,
       194.4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::vector<std::string> args{"-x", "10", "-y", "10"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(Run(args), 0) << err.str();
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    const fakes::ReadImage image = fakes::ReadPng(dir.File("scan.png"));
    EXPECT_EQ(image.width, c.width);
    EXPECT_NEAR(image.dpi, c.dpi, 0.05);
  }
  // The runs above put notices in err, so the check that follows also relies on RunDozscan
  // starting a run with an empty stream.
  ASSERT_EQ(Run({"-x", "10", "-y", "10", "--resolution", "300"}), 0);
  EXPECT_EQ(err.str(), "") << "a value within the range is not remarked on";
}

TEST(ScanLimitsText, TheRangeComesFromTheDialogsLabel) {
  ASSERT_TRUE(RangeInLabel("Reso&lution (12..300)").has_value());
  EXPECT_EQ(RangeInLabel("Reso&lution (12..300)")->max, 300);
  EXPECT_EQ(RangeInLabel("Scale/&Zoom (-5..1620)")->min, -5);
  // The label still holds its printf placeholders, so there are no numbers to take and the result
  // is empty, not a range of zeros.
  EXPECT_FALSE(RangeInLabel("Scale/&Zoom (%d..%d)").has_value());
  EXPECT_FALSE(RangeInLabel("Scale").has_value());
}

}  // namespace
}  // namespace app
