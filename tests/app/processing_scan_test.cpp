// dozscan's page processing end to end: pages scanned from pictures on the built-in scanner, turned,
// straightened and left out as blank, each file checked with a tool that did not write it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <sstream>

#include "app/cli/cli.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"
#include "win16/platform.h"

namespace app {
namespace {

using fakes::ReadImage;

// Runs dozscan with its settings in a temporary folder and its messages in string streams. Tests
// that call Run more than once rely on out and err holding the text of the latest run alone, as
// where "straighten" must be absent right after a run that said it.
class ProcessingScanTest : public ::testing::Test {
 protected:
  // Reset before and after, so that a test neither depends on platform state left by an earlier
  // one nor leaves any to the next.
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }

  int Run(std::vector<std::string> args) { return fakes::RunDozscan(std::move(args), out, err); }
  std::string File(const std::string& name) const { return dir.File(name); }

  fakes::TempDir dir;
  // Has to stay below dir: members are built in the order of declaration and destroyed in reverse,
  // so the folder exists before the config path is taken from it and is still there when the
  // override ends.
  fakes::ScopedConfigHome config{dir.Path() / "config"};
  std::ostringstream out;
  std::ostringstream err;
};

// A picture that tells its corners apart: dark in the top left, light to the right and downwards.
ReadImage Corners(int width, int height) {
  // The pixels are stored row by row from the top. At 300 × 200 the corners are 0 top left, 149
  // top right, 99 bottom left and 248 bottom right. The integer divisions keep the sum at 248 or
  // less for any size, so the cast to eight bits loses nothing.
  ReadImage p;
  p.width = width;
  p.height = height;
  p.bitsPerSample = 8;
  p.dpi = 100;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) p.gray.push_back(std::uint8_t((x * 150) / width + (y * 100) / height));
  }
  return p;
}

// Takes size, depth and 100 dpi from Corners and replaces every pixel with 255, the lightest
// value.
ReadImage White(int width, int height) {
  ReadImage p = Corners(width, height);
  std::fill(p.gray.begin(), p.gray.end(), 255);
  return p;
}

const char kText[] =
    "Please read these instructions carefully before you install the heater. Keep the unit away from "
    "curtains and furniture, never cover the grille, and make sure the room is well ventilated.";

// 300 × 200 pixels at 100 dpi.
const std::vector<std::string> kGrayAt100 = {"--mode", "gray", "--resolution", "100", "-x", "76.2", "-y", "50.8"};

// Takes the first list by value, so a shared list such as kGrayAt100 stays unchanged when it is
// extended, and appends the second in order. Options that take a value must therefore have it in
// the same list.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Compares the turned scan with an unturned scan of the same picture, not with the picture itself,
// so whatever scanning alone does to the pixels is in both and cannot be mistaken for a fault in
// turning.
TEST_F(ProcessingScanTest, RotateMovesThePixelsAndThePdfPageTurnsWithThem) {
  const ReadImage picture = Corners(300, 200);
  fakes::WritePngPicture(File("corners.png"), picture);
  ASSERT_EQ(Run(Join({"scan", "--image", File("corners.png"), "--rotate", "90", "-o", File("turned.png")}, kGrayAt100)),
            0)
      << err.str();
  ASSERT_EQ(Run(Join({"scan", "--image", File("corners.png"), "-o", File("plain.png")}, kGrayAt100)), 0) << err.str();
  const ReadImage plain = fakes::ReadPng(File("plain.png"));
  const ReadImage turned = fakes::ReadPng(File("turned.png"));
  // These are assertions that end the test, because the loop below computes its indexes from both
  // sizes and would read outside the pixels if width and height had not been swapped.
  ASSERT_EQ(turned.width, plain.height);
  ASSERT_EQ(turned.height, plain.width);
  EXPECT_EQ(turned.dpi, plain.dpi);
  // Clockwise: the first column of the scan, read upwards, is the first row of the turned page.
  bool same = true;
  for (int y = 0; y < plain.height && same; ++y) {
    for (int x = 0; x < plain.width && same; ++x) {
      // The pixel at column x, row y moves to row x, column height - 1 - y. With 300 × 200 the top
      // left pixel goes to row 0, column 199, the top right corner, and the bottom left pixel (0,
      // 199) goes to row 0, column 0. The loops end at the first difference.
      same = turned.gray[std::size_t(x) * std::size_t(turned.width) + std::size_t(plain.height - 1 - y)] ==
             plain.gray[std::size_t(y) * std::size_t(plain.width) + std::size_t(x)];
    }
  }
  EXPECT_TRUE(same);

  ASSERT_EQ(
      Run(Join({"scan", "--image", File("corners.png"), "--rotate", "270", "-o", File("turned.pdf")}, kGrayAt100)), 0)
      << err.str();
  // Only the page size is checked for the PDF. A point is 1/72 inch, so the turned page of 2 by 3
  // inches is 144 by 216 points; one point of tolerance allows for rounding.
  const std::vector<fakes::PdfPageSize> sizes = fakes::PdfPageSizes(File("turned.pdf"));
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_NEAR(sizes[0].width, 2 * 72, 1);  // 200 pixels at 100 dpi
  EXPECT_NEAR(sizes[0].height, 3 * 72, 1);
}

TEST_F(ProcessingScanTest, ABlankPageOfADocumentOrBatchIsLeftOutAndSaidSo) {
  const ReadImage text = fakes::RenderParagraph(kText, 10, 100, 2.6);
  fakes::WritePngPicture(File("text.png"), text);
  fakes::WritePngPicture(File("white.png"), White(300, 200));
  // The white picture stands between two pages of text, so leaving it out has to close a gap in
  // the middle and not merely drop the end.
  const std::vector<std::string> pages = {"--image",         File("text.png"), "--image",
                                          File("white.png"), "--image",        File("text.png")};
  ASSERT_EQ(Run(Join(Join({"scan", "--skip-blank", "-o", File("doc.pdf")}, pages), kGrayAt100)), 0) << err.str();
  EXPECT_NE(err.str().find("dozscan: page 2 was blank and left out"), std::string::npos) << err.str();
  EXPECT_EQ(fakes::PdfPageSizes(File("doc.pdf")).size(), 2u);

  // Files per page are numbered by the pages kept.
  ASSERT_EQ(Run(Join(Join({"scan", "--skip-blank=0.01", "--batch=" + File("p%d.png")}, pages), kGrayAt100)), 0)
      << err.str();
  // The third page scanned becomes p2.png, because the blank one uses up no number. A p3.png would
  // mean that the numbers follow the pages scanned.
  EXPECT_TRUE(std::filesystem::exists(File("p1.png")));
  EXPECT_TRUE(std::filesystem::exists(File("p2.png")));
  EXPECT_FALSE(std::filesystem::exists(File("p3.png")));

  // Every page blank: nothing to write, and no empty document.
  ASSERT_EQ(
      Run(Join({"scan", "--skip-blank", "--image", File("white.png"), "--batch-count", "2", "-o", File("none.pdf")},
               kGrayAt100)),
      1);
  EXPECT_NE(err.str().find("every page was blank; nothing was written"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(File("none.pdf")));
}

// With one page and one output file, leaving the page out would leave the user with nothing, so
// the scan succeeds, writes the file and only warns. The document made up of blank pages in the
// test above fails with 1 instead.
TEST_F(ProcessingScanTest, ASinglePageIsWrittenEvenWhenBlank) {
  fakes::WritePngPicture(File("white.png"), White(300, 200));
  ASSERT_EQ(Run(Join({"scan", "--skip-blank", "--image", File("white.png"), "-o", File("one.png")}, kGrayAt100)), 0)
      << err.str();
  EXPECT_TRUE(std::filesystem::exists(File("one.png")));
  EXPECT_NE(err.str().find("looks blank"), std::string::npos) << err.str();
}

TEST_F(ProcessingScanTest, ProgressSaysWhatEachStepDidOrCouldNotDo) {
  fakes::WritePngPicture(File("white.png"), White(300, 200));
  // A white page gives none of the three steps anything to work with. Each has to say so and pass
  // the page on, and the scan still ends with 0.
  ASSERT_EQ(Run(Join({"scan", "-p", "--deskew", "--auto-rotate", "--crop", "auto", "--image", File("white.png"), "-o",
                      File("page.png")},
                     kGrayAt100)),
            0)
      << err.str();
  for (const char* said : {"no text lines to straighten by", "too little text to tell which way is up",
                           "found nothing on the glass to crop to; the whole page is kept"}) {
    EXPECT_NE(err.str().find(said), std::string::npos) << said << "\n" << err.str();
  }
  // Without progress only what the user would not expect is said.
  ASSERT_EQ(Run(Join({"scan", "--deskew", "--crop", "auto", "--image", File("white.png"), "-o", File("page.png")},
                     kGrayAt100)),
            0);
  EXPECT_EQ(err.str().find("straighten"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("the whole page is kept"), std::string::npos) << err.str();
}

// Status 2 marks a command line that is refused, as against 1 for a scan that fails. No file may
// appear, since the refusal has to come before anything is written.
TEST_F(ProcessingScanTest, ValuesOutOfRangeAndStepsThatWouldSpoilAHalftoneAreUsageErrors) {
  const struct {
    std::vector<std::string> args;
    const char* said;
  } cases[] = {
      {{"--rotate", "45"}, "--rotate"},
      {{"--skip-blank=120"}, "from 0 to 100 percent"},
      {{"--skip-blank=lots"}, "from 0 to 100 percent"},
      {{"--crop", "manual"}, "--crop"},
      {{"--mode", "halftone-4x4-bayer", "--deskew"}, "--deskew would break up the dots of a halftone"},
      {{"--mode", "halftone-8x8-fatting", "--crop", "auto"}, "--crop auto would break up the dots"},
  };
  // The message is checked as well as the status, so a case cannot pass by being refused for
  // another reason. Each case's options come after -o and its file name, which keeps that pair
  // together.
  for (const auto& c : cases) {
    EXPECT_EQ(Run(Join({"scan", "-o", File("never.png")}, c.args)), 2) << c.args[0];
    EXPECT_NE(err.str().find(c.said), std::string::npos) << err.str();
    EXPECT_FALSE(std::filesystem::exists(File("never.png")));
  }
  // A halftone is still turned whole.
  EXPECT_EQ(Run({"scan", "--mode", "halftone-4x4-bayer", "--rotate", "180", "--resolution", "50", "-o", File("h.png")}),
            0)
      << err.str();
}

// The value in brackets is the one a scan with these arguments would use. Rotation and blank
// skipping show what was given here, while deskew and crop were not mentioned and show off.
TEST_F(ProcessingScanTest, AllOptionsListsTheProcessingAsAScanWouldDoIt) {
  ASSERT_EQ(Run({"scan", "-A", "--rotate", "180", "--skip-blank=0.2"}), 0) << err.str();
  for (const char* line : {"--rotate 0|90|180|270 degrees clockwise [180]", "--deskew on|off [off]",
                           "--skip-blank 0..100 % [0.2]", "--crop auto|off [off]"}) {
    EXPECT_NE(out.str().find(line), std::string::npos) << line << "\n" << out.str();
  }
}

TEST_F(ProcessingScanTest, APresetKeepsTheProcessingAndTheCommandLineOverridesIt) {
  // The preset is stored in the fixture's temporary config folder, so nothing is left among the
  // user's own. --skip-blank is given without a number here, and the listing below shows the
  // default it then gets.
  ASSERT_EQ(Run({"preset", "save", "letters", "--mode", "gray", "--rotate", "90", "--deskew", "--skip-blank"}), 0)
      << err.str();
  ASSERT_EQ(Run({"preset", "show", "letters"}), 0) << err.str();
  EXPECT_NE(out.str().find("page processing: rotate=90 deskew skip-blank=0.005"), std::string::npos) << out.str();
  ASSERT_EQ(Run({"scan", "-A", "--preset", "letters"}), 0) << err.str();
  EXPECT_NE(out.str().find("--rotate 0|90|180|270 degrees clockwise [90]"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("--deskew on|off [on]"), std::string::npos) << out.str();
  // Only a --no- form can switch off what the preset switched on, since leaving an option out
  // keeps the preset's value. The rotation is simply replaced, 90 by 180.
  ASSERT_EQ(Run({"scan", "-A", "--preset", "letters", "--no-deskew", "--no-skip-blank", "--rotate", "180"}), 0);
  EXPECT_NE(out.str().find("--rotate 0|90|180|270 degrees clockwise [180]"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("--deskew on|off [off]"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("--skip-blank 0..100 % [off]"), std::string::npos) << out.str();
  // A set of halftones cannot keep steps that would spoil them.
  EXPECT_EQ(Run({"preset", "save", "dots", "--mode", "halftone-4x4-bayer", "--crop", "auto"}), 2);
}

// The image libraries stay out of a scan that asks for no processing.
TEST_F(ProcessingScanTest, APlainScanLoadsNoImageLibrary) {
  // The program is started as a process of its own, so the loader's messages cover its whole life
  // and nothing already loaded into the test can blur them. Path and file names are quoted because
  // they become part of a shell command, where the LD_DEBUG prefix holds for that one command.
  const std::string program = fakes::Quoted(DOZSCAN_PROGRAM);
  const fakes::ToolResult plain =
      fakes::RunTool("LD_DEBUG=libs " + program + " scan --resolution 50 -o " + fakes::Quoted(File("plain.png")));
  ASSERT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(plain.output.find("libdozscan_process"), std::string::npos);
  EXPECT_EQ(plain.output.find("liblept"), std::string::npos);
  // The same run with a turn added must name the processing library. This shows that its absence
  // above is real and that the messages do reach the output.
  const fakes::ToolResult turned = fakes::RunTool("LD_DEBUG=libs " + program + " scan --rotate 90 --resolution 50 -o " +
                                                  fakes::Quoted(File("turned.png")));
  ASSERT_EQ(turned.status, 0) << turned.output;
  EXPECT_NE(turned.output.find("libdozscan_process"), std::string::npos);
}

}  // namespace
}  // namespace app
