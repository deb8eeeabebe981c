// dozscan's documents end to end: pages scanned from pictures on the built-in scanner into PDF,
// multi-page TIFF, JPEG and files per page, each checked with a tool that did not write it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/cli/cli.h"
#include "app/cli/commands.h"
#include "app/devices/emulator_device.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/emulator_program.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"
#include "win16/platform.h"

namespace app {
namespace {

using fakes::ReadImage;

// The search resumes one character after a hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Three pictures that differ everywhere, of three sizes, at 100 dpi.
ReadImage Picture(int kind, int width, int height) {
  // Samples are pushed row by row with no padding, so sample (x, y) lies at y * width + x, the
  // index that Difference relies on. A kind other than 0, 1 or 2 would leave the picture black.
  ReadImage p;
  p.width = width;
  p.height = height;
  p.bitsPerSample = 8;
  p.dpi = 100;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int v = 0;
      // The ramp runs from 0 at the left towards white: with a width of 300, x = 299 gives 299 *
      // 255 / 300 = 254. Rows are alike, so this picture shows a sideways shift but not a vertical
      // one.
      if (kind == 0) v = (x * 255) / width;                                         // a ramp
      // Integer division makes squares of 20 pixels: (0, 0) gives 0 + 0, even, so 30, and (20, 0)
      // gives 1 + 0, odd, so 230.
      if (kind == 1) v = ((x / 20 + y / 20) % 2) ? 230 : 30;                        // a checkerboard
      if (kind == 2) v = std::hypot(x - width / 2, y - height / 2) < 40 ? 0 : 180;  // a disc
      p.gray.push_back(std::uint8_t(v));
    }
  }
  return p;
}

void WritePgmPicture(const std::string& path, const ReadImage& p) {
  std::ofstream out(path, std::ios::binary);
  // The P5 header has no field for a resolution, so the density stands in a comment line. It is
  // fixed text and does not follow p.dpi. The tests that scan disc.pgm at 100 dpi need it, since a
  // picture without a resolution is laid at 300 dpi.
  out << "P5\n# 100 dpi\n" << p.width << " " << p.height << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.gray.data()), std::streamsize(p.gray.size()));
}

// Mean absolute difference of `picture` and the top left corner of `page`.
double Difference(const ReadImage& page, const ReadImage& picture) {
  // No index is checked here, so the page must be at least as wide and as high as the picture, and
  // the picture must not be empty because its pixel count is the divisor. The result is in gray
  // levels: 2.0 means that samples differ by 2 of 255 on average.
  double sum = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // The two images have their own row lengths. For a page 300 wide and a picture 240 wide, the
      // first sample of row 1 is number 300 in the page and number 240 in the picture.
      sum += std::abs(int(page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)]) -
                      int(picture.gray[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)]));
    }
  }
  return sum / (picture.width * picture.height);
}

// The part of `page` right of and below the picture: the white lid.
int DarkestOutside(const ReadImage& page, const ReadImage& picture) {
  // This start value is also the result when nothing lies outside, as with the 300 x 200 ramp that
  // fills its page, so such a page passes the white lid check.
  int darkest = 255;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      // Two pixels beyond the picture's right and lower edges are left out, so a soft edge does
      // not count as a dark lid. For a picture of 240 x 160 the lid starts at column 242 or row
      // 162.
      if (x < picture.width + 2 && y < picture.height + 2) continue;
      darkest = std::min<int>(darkest, page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)]);
    }
  }
  return darkest;
}

// Gives each test its own folder and configuration home. Run works inside the test process and
// leaves its texts in `out` and `err`; tests that look at the very start of `err` after several
// runs rely on a run not adding to the texts of the one before. Code that calls RunScan directly
// has to clear `err` itself.
class DocumentScanTest : public ::testing::Test {
 protected:
  // The platform's state belongs to the process and would outlive a test, so it is reset on both
  // sides: a test neither starts with leftovers nor passes its own on, even when an assertion ends
  // it early.
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }

  // Returns the exit status the tests distinguish: 0 for success, 1 for a scan or output that
  // failed, 2 for a command line that was refused.
  int Run(std::vector<std::string> args) { return fakes::RunDozscan(std::move(args), out, err); }
  std::string File(const std::string& name) const { return dir.File(name); }

  // The three pictures as PNG, JPEG and PGM files; `pictures` holds what each file decodes to.
  std::vector<std::string> WriteThreePictures() {
    // The ramp is the largest in both directions, so a page cut to its size holds the other two
    // with lid around them.
    const ReadImage ramp = Picture(0, 300, 200), checks = Picture(1, 240, 160), disc = Picture(2, 200, 120);
    fakes::WritePngPicture(File("ramp.png"), ramp);
    fakes::WriteJpegPicture(File("checks.jpg"), checks, 95);
    WritePgmPicture(File("disc.pgm"), disc);
    // The JPEG is read back because its compression changes samples. Comparing a page with
    // `checks` itself would add the loss of writing the file to the error being measured. The
    // other two files are lossless, so their originals serve.
    pictures = {ramp, fakes::ReadJpeg(File("checks.jpg")), disc};
    // Option and path alternate, so the first four strings are a valid command line for the first
    // two pictures; the batch test cuts the list there.
    return {"--image", File("ramp.png"), "--image", File("checks.jpg"), "--image", File("disc.pgm")};
  }

  fakes::TempDir dir;
  // Must be declared after `dir`: members are initialized in the order of declaration, and this
  // one uses dir.Path(). Destruction runs the other way, so the configuration home ends before its
  // folder.
  fakes::ScopedConfigHome config{dir.Path() / "config"};
  std::ostringstream out;
  std::ostringstream err;
  // Empty until WriteThreePictures runs, then in the order of the --image options, so pictures[k]
  // belongs to page k + 1.
  std::vector<ReadImage> pictures;
};

// 300 x 200 pixels at 100 dpi: the largest picture, 76.2 x 50.8 mm.
const std::vector<std::string> kGrayAt100 = {"--mode", "gray", "--resolution", "100", "-x", "76.2", "-y", "50.8"};

// `a` is taken by value, so the shared option lists stay unchanged and calls can be nested to
// build a command from its start, the pictures and the page options.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The same command runs for both formats. The branches check what is special to PDF or TIFF, and
// both end in `pages`, so that one loop compares the decoded samples with the pictures.
TEST_F(DocumentScanTest, ThreePicturesMakeAThreePagePdfAndTiffThatDecodeBackToThem) {
  const std::vector<std::string> images = WriteThreePictures();
  for (const char* name : {"doc.pdf", "doc.tif"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Run(Join(Join({"scan", "-o", File(name)}, images), kGrayAt100)), 0) << err.str();
    std::vector<ReadImage> pages;
    if (std::string(name) == "doc.pdf") {
      const fakes::ToolResult check = fakes::RunTool("qpdf --check " + fakes::Quoted(File(name)));
      EXPECT_EQ(check.status, 0) << check.output;
      const std::vector<fakes::PdfPageSize> sizes = fakes::PdfPageSizes(File(name));
      ASSERT_EQ(sizes.size(), 3u);
      // PDF sizes are in points, 72 to the inch: 300 / 100 * 72 = 216 and 200 / 100 * 72 = 144.
      for (const auto& size : sizes) {
        EXPECT_NEAR(size.width, 216, 0.01) << "300 pixels at 100 dpi are 3 inches";
        EXPECT_NEAR(size.height, 144, 0.01);
      }
      EXPECT_EQ(fakes::PdfImageEncodings(File(name)), (std::vector<std::string>{"image", "image", "image"}))
          << "gray pages are stored losslessly";
      // Rendering at the scan's own 100 dpi gives one pixel for each scanned pixel if the page box
      // is right. The samples compared below come from the embedded images instead, so that
      // rendering cannot blur them.
      for (const ReadImage& rendered : fakes::RenderPdf(File(name), 100)) {
        EXPECT_EQ(rendered.width, 300);
        EXPECT_EQ(rendered.height, 200);
      }
      pages = fakes::PdfImages(File(name));
    } else {
      const fakes::ToolResult check = fakes::RunTool("tiffinfo " + fakes::Quoted(File(name)));
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_EQ(Count(check.output, "Image Width: 300 Image Length: 200"), 3u) << check.output;
      pages = fakes::ReadTiffPages(File(name));
    }
    // Has to stop the test on failure, as do the two size checks in the loop: pages[k] and the
    // indexes in Difference are valid only when they hold.
    ASSERT_EQ(pages.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE("page " + std::to_string(k + 1));
      ASSERT_EQ(pages[k].width, 300);
      ASSERT_EQ(pages[k].height, 200);
      EXPECT_LT(Difference(pages[k], pictures[k]), 2.0) << "the page holds its picture at the picture's own size";
      EXPECT_GE(DarkestOutside(pages[k], pictures[k]), 250) << "and the white lid around it";
    }
  }
}

// No picture is given, so both files hold the built-in scanner's own page, taken by two separate
// scans with the same options. That makes the two file sizes comparable.
TEST_F(DocumentScanTest, ABilevelPdfPageIsNoLargerThanItsGroup4Tiff) {
  const std::vector<std::string> lineArt = {"--mode", "lineart", "--resolution", "300", "-x", "210", "-y", "297"};
  ASSERT_EQ(Run(Join({"scan", "-o", File("page.pdf")}, lineArt)), 0) << err.str();
  ASSERT_EQ(Run(Join({"scan", "-o", File("page.tif")}, lineArt)), 0) << err.str();
  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(File("page.pdf"))).status, 0);
  EXPECT_EQ(fakes::PdfImageEncodings(File("page.pdf")), std::vector<std::string>{"ccitt"});
  const double pdf = double(std::filesystem::file_size(File("page.pdf")));
  const double tiff = double(std::filesystem::file_size(File("page.tif")));
  RecordProperty("pdf_bytes", std::to_string(std::lround(pdf)));
  RecordProperty("tiff_bytes", std::to_string(std::lround(tiff)));
  std::cout << "1-bit A4 at 300 dpi: PDF " << pdf << " bytes, G4 TIFF " << tiff << " bytes\n";
  // The factor leaves room for what a PDF needs around its image: a TIFF of 20000 bytes allows a
  // PDF of up to 24000.
  EXPECT_LE(pdf, 1.2 * tiff);
  const std::vector<ReadImage> rendered = fakes::PdfImages(File("page.pdf"));
  const std::vector<ReadImage> stored = fakes::ReadTiffPages(File("page.tif"));
  ASSERT_EQ(rendered.size(), 1u);
  ASSERT_EQ(rendered[0].width, stored[0].width);
  ASSERT_EQ(rendered[0].height, stored[0].height);
  EXPECT_LT(Difference(rendered[0], stored[0]), 1.0) << "the PDF page shows the same black and white";
}

TEST_F(DocumentScanTest, GrayPdfPagesAreJpegWhenAskedAndJpegFilesCarryTheirDensity) {
  // 60 mm at 150 dpi are 354.3 pixels and 40 mm are 236.2, hence the 354 x 236 expected below.
  const std::vector<std::string> gray = {"--mode", "gray", "--resolution", "150", "-x", "60", "-y", "40"};
  ASSERT_EQ(Run(Join({"scan", "-o", File("jpeg.pdf"), "--pdf-image", "jpeg"}, gray)), 0) << err.str();
  EXPECT_EQ(fakes::PdfImageEncodings(File("jpeg.pdf")), std::vector<std::string>{"jpeg"});
  EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(File("jpeg.pdf"))).status, 0);

  ASSERT_EQ(Run(Join({"scan", "-o", File("fine.jpg"), "--jpeg-quality", "95"}, gray)), 0) << err.str();
  ASSERT_EQ(Run(Join({"scan", "-o", File("coarse.jpeg"), "--jpeg-quality", "20"}, gray)), 0) << err.str();
  const ReadImage fine = fakes::ReadJpeg(File("fine.jpg"));
  EXPECT_EQ(fine.width, 354);
  EXPECT_EQ(fine.height, 236);
  EXPECT_EQ(fine.dpi, 150);
  EXPECT_EQ(fine.compression, "gray");
  // Both files show the same page area, so the smaller size shows that --jpeg-quality takes
  // effect; the two names also cover both spellings of the extension.
  EXPECT_LT(std::filesystem::file_size(File("coarse.jpeg")), std::filesystem::file_size(File("fine.jpg")));
  // The name has no extension, so --format alone can decide what is written.
  ASSERT_EQ(Run(Join({"scan", "--format", "jpeg", "-o", File("by-format")}, gray)), 0) << err.str();
  EXPECT_EQ(fakes::ReadJpeg(File("by-format")).dpi, 150);
}

TEST_F(DocumentScanTest, RefusedCombinationsAreUsageErrorsThatSayWhy) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"-o", "a.png", "--ocr"}, "--ocr adds a text layer to PDF pages"},
      {{"-o", "a.jpg", "--mode", "lineart"}, "a .jpg file holds gray only"},
      {{"-o", "a.jpg", "--mode", "halftone-4x4-bayer"}, "a .jpg file holds gray only"},
      {{"-o", "a.pdf", "--pdf-image", "jpeg", "--mode", "lineart"}, "--pdf-image jpeg stores gray pages only"},
      {{"-o", "a.png", "--pdf-image", "jpeg"}, "the output is not a PDF"},
      {{"-o", "a.png", "--jpeg-quality", "50"}, "--jpeg-quality applies to JPEG files"},
      {{"-o", "a.png", "--batch-count", "2"}, "a png file holds one page"},
      {{"-o", "a.pnm", "--batch-prompt"}, "a pnm file holds one page"},
      {{"--batch=page.png", "--batch-count", "2"}, "exactly one %d"},
      {{"--batch=page%s.png"}, "with %d for the page number"},
      {{"--batch=p%d.png", "-o", "a.png"}, "instead of -o"},
      {{"-o", "a.pdf", "--ocr", "--ocr-lang", "../../etc/passwd"}, "is not an OCR language name"},
      {{"-o", "a.pdf", "--ocr-lang", "deu"}, "--ocr-lang needs --ocr"},
  };
  // The refusal must come before any work. Status 2 tells it from a failed scan, which gives 1,
  // and the text must name the reason for this very combination.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"scan"};
    // The names compared here become paths in the test's folder; other arguments, such as a.pnm
    // and the --batch patterns, go through as written.
    for (const std::string& a : c.args) args.push_back(a == "a.png" || a == "a.jpg" || a == "a.pdf" ? File(a) : a);
    SCOPED_TRACE(args[1] + " " + (args.size() > 2 ? args[2] : ""));
    EXPECT_EQ(Run(args), 2) << err.str();
    EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
  }
  // Not even the config folder may be there, which a completed scan leaves behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{}) << "nothing was scanned or written";
}

TEST_F(DocumentScanTest, BatchWritesAFilePerPageAndTheLastPictureRepeats) {
  const std::vector<std::string> images = WriteThreePictures();
  // Four strings are two pairs of --image and path. With a count of three, page 1 shows
  // pictures[0] and pages 2 and 3 both show pictures[1].
  const std::vector<std::string> twoImages(images.begin(), images.begin() + 4);
  ASSERT_EQ(Run(Join(Join({"scan", "--batch=" + File("page%02d.png"), "--batch-count", "3"}, twoImages), kGrayAt100)),
            0)
      << err.str();
  for (int k = 1; k <= 3; ++k) {
    const ReadImage page = fakes::ReadPng(File("page0" + std::to_string(k) + ".png"));
    EXPECT_LT(Difference(page, pictures[k == 1 ? 0 : 1]), 2.0) << "page " << k;
  }
  // Without a pattern the files are out1.EXT, out2.EXT, ... where the command runs.
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process. It is put back before the status is asserted,
  // because a failed ASSERT returns at once and would leave later tests in a folder that goes away
  // with this test.
  std::filesystem::current_path(dir.Path());
  // No --batch-count is given, so the number of pictures sets the number of pages.
  const int status = Run(Join(Join({"scan", "--batch", "--format", "jpeg"}, twoImages), kGrayAt100));
  std::filesystem::current_path(before);
  ASSERT_EQ(status, 0) << err.str();
  EXPECT_EQ(fakes::ReadJpeg(File("out2.jpg")).dpi, 100);
  EXPECT_TRUE(std::filesystem::exists(File("out1.jpg")));
  EXPECT_FALSE(std::filesystem::exists(File("out3.jpg"))) << "two pictures, two pages";
}

// A long batch must not run out of descriptors under a low soft limit (1024 is usual; 64 here, for
// a short test): no page's file stays open after its page.
TEST_F(DocumentScanTest, ABatchOfMorePagesThanTheSoftDescriptorLimitIsWritten) {
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  // Only the soft limit is lowered. An unprivileged process may raise it again up to the hard
  // limit, which is what makes restoring it possible.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // One descriptor left open per page would use up the 64 well before page 100. The pages are
  // about 2 pixels wide (5 mm at 12 dpi) to keep the test quick. The status is asserted only after
  // the limit is restored, since a failed ASSERT would skip that.
  const int status =
      Run({"scan", "--batch=" + File("p%d.pbm"), "--batch-count", "100", "--resolution", "12", "-x", "5", "-y", "5"});
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(status, 0) << err.str();
  EXPECT_TRUE(std::filesystem::exists(File("p1.pbm")));
  EXPECT_TRUE(std::filesystem::exists(File("p100.pbm")));
}

TEST_F(DocumentScanTest, ProgressNamesEachPageBeforeItsLines) {
  const std::vector<std::string> images = WriteThreePictures();
  ASSERT_EQ(Run(Join(Join({"scan", "-o", File("doc.pdf"), "-p"}, images), kGrayAt100)), 0) << err.str();
  const std::string text = err.str();
  const std::size_t first = text.find("Page 1 of 3\n"), second = text.find("Page 2 of 3\n"),
                    third = text.find("Page 3 of 3\n");
  ASSERT_NE(first, std::string::npos) << text;
  ASSERT_NE(second, std::string::npos) << text;
  ASSERT_NE(third, std::string::npos) << text;
  // Position 0 means that nothing is printed ahead of the first heading.
  EXPECT_EQ(first, 0u);
  // find gives the first 100.0%, which must be that of page 1 and so come before the heading of
  // page 2.
  EXPECT_LT(text.find("Progress: 100.0%"), second);
  EXPECT_EQ(Count(text, "Progress: 100.0%\n"), 3u);
}

TEST_F(DocumentScanTest, PicturesLieAtTheirOwnDpiOrAtTheDpiAsked) {
  ReadImage small = Picture(1, 100, 60);
  small.dpi = 0;  // a file without a resolution lies at 300 dpi
  fakes::WritePngPicture(File("plain.png"), small);
  small.dpi = 50;
  fakes::WritePngPicture(File("fifty.png"), small);
  struct Case {
    const char* file;
    std::vector<std::string> extra;
    int resolution;
  } cases[] = {
      {"plain.png", {}, 300},
      {"fifty.png", {}, 50},
      {"plain.png", {"--image-dpi", "150"}, 150},
      {"fifty.png", {"--image-dpi", "200"}, 200},
  };
  // Scanning at the dpi the picture should lie at gives it back at its own pixel size. Laid at 300
  // dpi instead of 50, its 100 columns would cover about 17 columns of a 50 dpi scan, and the
  // comparison would fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.resolution));
    std::vector<std::string> args = {"scan",    "-o",           File("back.png"),
                                     "--image", File(c.file),   "--mode",
                                     "gray",    "--resolution", std::to_string(c.resolution),
                                     "-x",      "60",           "-y",
                                     "60"};
    args = Join(args, c.extra);
    ASSERT_EQ(Run(args), 0) << err.str();
    const ReadImage back = fakes::ReadPng(File("back.png"));
    // Checked before Difference, which would read past the end of a smaller scan. Going on with
    // the next case lets one bad dpi be reported without hiding the others.
    if (back.width < small.width || back.height < small.height) {
      ADD_FAILURE() << "the scan is smaller than the picture";
      continue;
    }
    EXPECT_LT(Difference(back, small), 2.0) << "scanned back at its dpi, the picture has its own size";
  }
}

// A picture scanned at its own dpi comes back pixel for pixel, also at 300 dpi, which PNG can only
// state as 11811 pixels a metre (299.9994 dpi).
TEST_F(DocumentScanTest, APictureScannedAtItsOwnDpiComesBackPixelForPixel) {
  ReadImage noise = Picture(0, 300, 120);
  std::uint32_t seed = 7;
  // A linear congruential generator whose 32-bit product wraps by design. Its top byte is used
  // because the low bits of such a generator repeat quickly. The fixed seed gives the same noise
  // in each run, starting with 204. Neighbours are unrelated, so a shift or resampling by a single
  // pixel shows.
  for (std::uint8_t& sample : noise.gray) sample = std::uint8_t((seed = seed * 1103515245 + 12345) >> 24);
  for (const int dpi : {300, 100}) {
    SCOPED_TRACE(dpi);
    noise.dpi = dpi;
    fakes::WritePngPicture(File("noise.png"), noise);
    // Turns pixels into the millimetres that -x and -y take: 300 pixels are 25.4 mm at 300 dpi and
    // 76.2 mm at 100 dpi.
    const std::string width = std::to_string(300 * 25.4 / dpi), height = std::to_string(120 * 25.4 / dpi);
    ASSERT_EQ(Run({"scan", "--image", File("noise.png"), "--mode", "gray", "--resolution", std::to_string(dpi), "-x",
                   width, "-y", height, "-o", File("back.png")}),
              0)
        << err.str();
    const ReadImage back = fakes::ReadPng(File("back.png"));
    ASSERT_EQ(back.width, 300);
    ASSERT_EQ(back.height, 120);
    EXPECT_TRUE(back.gray == noise.gray) << "pixels differ";
  }
}

// The software scanner as its own program lays a picture as scan --image does: at its own dpi.
TEST_F(DocumentScanTest, TheEmulatorProgramLaysAPictureAtItsOwnDpiToo) {
  ReadImage small = Picture(1, 100, 60);
  small.dpi = 50;
  fakes::WritePngPicture(File("fifty.png"), small);
  fakes::EmulatorProgram emulator(DOZ_EMULATOR_PROGRAM, File("scanner"), {"--image", File("fifty.png")});
  ASSERT_FALSE(emulator.Terminal().empty());
  // dozscan gets no --image here, so the size of the picture on the page is decided by the
  // emulator program alone.
  ASSERT_EQ(Run({"scan", "-d", File("scanner"), "-o", File("back.png"), "--mode", "gray", "--resolution", "50", "-x",
                 "60", "-y", "60"}),
            0)
      << err.str();
  const ReadImage back = fakes::ReadPng(File("back.png"));
  ASSERT_GE(back.width, small.width);
  ASSERT_GE(back.height, small.height);
  EXPECT_LT(Difference(back, small), 2.0) << "the picture lies at 50 dpi, not at 300";
}

// The built-in scanner, whose cable fails when the driver starts the scan of page `failingPage`.
class FailsAtPage final : public win16::DeviceBackend {
 public:
  // Calls are passed on to a working built-in scanner, so the driver meets an ordinary device
  // until the chosen scan starts.
  explicit FailsAtPage(int failingPage) : failingPage_(failingPage), inner_(std::make_shared<EmulatorDevice>()) {}
  WORD Open(HFILE handle, BYTE mode) override { return inner_->Open(handle, mode); }
  WORD Close(HFILE handle) override { return inner_->Close(handle); }
  WORD GetDeviceInformation(HFILE handle, WORD* information) override {
    return inner_->GetDeviceInformation(handle, information);
  }
  WORD SetDeviceInformation(HFILE handle, WORD information) override {
    return inner_->SetDeviceInformation(handle, information);
  }
  long Read(HFILE handle, BYTE* buffer, std::size_t count) override { return inner_->Read(handle, buffer, count); }
  long Write(HFILE handle, const BYTE* bytes, std::size_t count) override {
    const std::string text(reinterpret_cast<const char*>(bytes), count);
    // The counter moves only for a write that contains the whole start command. With failingPage
    // 2, the first start makes it 1 and passes, the second makes it 2 and fails. Later starts fail
    // as well, so trying again does not help.
    if (text.find("\x1b*f0S") != std::string::npos && ++scans_ >= failingPage_) return -1;
    return inner_->Write(handle, bytes, count);
  }

 private:
  int failingPage_;
  // Not reset between documents, so each document under test needs its own object.
  int scans_ = 0;
  std::shared_ptr<EmulatorDevice> inner_;
};

TEST_F(DocumentScanTest, APageThatFailsKeepsNothingOfTheDocumentUnlessAskedButTheFilesBeforeIt) {
  struct Case {
    const char* name;
    bool batch;
    bool keepPartial;
  } cases[] = {{"doc.pdf", false, false},
               {"doc.pdf", false, true},
               {"doc.tif", false, false},
               {"page%d.png", true, false},
               {"page%d.png", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.keepPartial ? " keeping" : ""));
    // Starting from an empty folder makes the list of names below show what this case alone left
    // behind.
    std::filesystem::remove_all(dir.Path() / "out");
    std::filesystem::create_directory(dir.Path() / "out");
    const std::string path = (dir.Path() / "out" / c.name).string();
    if (!c.batch) std::ofstream(path) << "earlier";
    // The faulty device is no command line option, so the command is put together here.
    ScanCommand command;
    command.output = path;
    // These fields are filled by hand because the parser below knows only the document options,
    // not -o.
    command.outputGiven = !c.batch;
    command.device.backend = std::make_shared<FailsAtPage>(2);
    CLI::App parser;
    // Ties the options to command.document, so parsing below fills the command that RunScan gets.
    AddDocumentOptions(parser, command.document);
    std::vector<std::string> args = {"--batch-count", "3"};
    if (c.batch) args.push_back("--batch=" + path);
    if (c.keepPartial) args.push_back("--keep-partial");
    std::reverse(args.begin(), args.end());  // the order CLI11 takes a vector in
    parser.parse(args);
    // RunScan writes straight to the stream, so the messages of the previous case would otherwise
    // still be there.
    err.str("");
    EXPECT_EQ(RunScan(command, out, err), 1);
    EXPECT_NE(err.str().find("page 2 was not scanned"), std::string::npos) << err.str();
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path() / "out")) {
      names.insert(entry.path().filename().string());
    }
    if (c.batch) {
      // A page's own file is kept once the page is done, and the message says so.
      EXPECT_EQ(names, std::set<std::string>{"page1.png"});
      EXPECT_NE(err.str().find("page 2 was not scanned: the scanner did not start; kept " +
                               (dir.Path() / "out" / "page1.png").string() + "\n"),
                std::string::npos)
          << err.str();
    } else if (c.keepPartial) {
      // The partial document takes the place of the earlier file under the same name, and the
      // status is still 1.
      EXPECT_EQ(names, std::set<std::string>{c.name});
      EXPECT_EQ(fakes::PdfPageSizes(path).size(), 1u) << "the page before the failure";
    } else {
      EXPECT_EQ(names, std::set<std::string>{c.name}) << "no temporary file is left";
      std::ifstream in(path);
      std::string kept;
      in >> kept;
      EXPECT_EQ(kept, "earlier") << "the file that was there stays";
    }
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

const char kParagraph[] =
    "Most of what people scan on a flatbed are documents: letters, invoices, contracts and the pages of "
    "a report. They keep them as one file, and they want to find a word in it later without reading every "
    "page again. A scanner that writes a searchable document saves them the trouble of typing the text, "
    "and the quick brown fox jumps over the lazy dog while the careful clerk files the receipts of March.";

TEST_F(DocumentScanTest, OcrFindsTheWordsOfAPrintedParagraph) {
  const ReadImage paragraph = fakes::RenderParagraph(kParagraph, 12, 300, 6.5);
  fakes::WritePngPicture(File("paragraph.png"), paragraph);
  // Page size in millimetres from the picture's pixels at 300 dpi, so the scan covers the
  // paragraph and nothing else: 1950 pixels would be 1950 * 25.4 / 300 = 165.1 mm.
  const std::string width = std::to_string(paragraph.width * 25.4 / 300),
                    height = std::to_string(paragraph.height * 25.4 / 300);
  for (const char* mode : {"gray", "lineart"}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Run({"scan", "--image", File("paragraph.png"), "--mode", mode, "--resolution", "300", "-x", width, "-y",
                   height, "--ocr", "-o", File("text.pdf")}),
              0)
        << err.str();
    EXPECT_EQ(fakes::RunTool("qpdf --check " + fakes::Quoted(File("text.pdf"))).status, 0);
    const std::vector<std::string> found = fakes::Words(fakes::PdfText(File("text.pdf")));
    // Recognition may miss about one word in twenty, so the test does not hang on a single misread
    // word.
    EXPECT_GE(fakes::WordRecall(fakes::Words(kParagraph), found), 0.95) << fakes::PdfText(File("text.pdf"));
    // The text is a layer over the picture, not printed: the page looks as scanned.
    EXPECT_EQ(fakes::PdfImages(File("text.pdf")).size(), 1u);
  }
}

TEST_F(DocumentScanTest, AMissingOcrLanguageIsToldBeforeAnyScan) {
  // The status is 1 and not 2: the name is well formed, but its data is not installed.
  EXPECT_EQ(Run({"scan", "--ocr", "--ocr-lang", "xqz", "-o", File("text.pdf")}), 1);
  EXPECT_NE(err.str().find("no OCR language data for \"xqz\""), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(File("text.pdf")));
}

TEST_F(DocumentScanTest, WithoutThePdfLibraryAPdfIsRefusedInOneLineAndOtherFormatsStillScan) {
  // A module folder with the driver and nothing else; the test program's folder holds neither.
  const char* buildModules = std::getenv("DOZ_MODULE_PATH");
  ASSERT_NE(buildModules, nullptr);
  // Copied before setenv, which may invalidate the pointer from getenv. The check for null comes
  // first because a string cannot be built from a null pointer.
  const std::string saved = buildModules;
  const std::filesystem::path modules = File("modules");
  std::filesystem::create_directory(modules);
  std::filesystem::create_symlink(std::filesystem::path(saved) / "libDRIVER.so", modules / "libDRIVER.so");
  setenv("DOZ_MODULE_PATH", modules.c_str(), 1);
  const std::vector<std::vector<std::string>> pdfs = {
      {"scan", "-o", File("page.pdf")},
      {"scan", "--batch-count", "2", "-o", File("doc.pdf")},
      {"scan", "--ocr", "-o", File("text.pdf")},
      {"prescan", "-o", File("preview.pdf")},
  };
  // The loop uses EXPECT and no ASSERT, so the test always reaches the line that restores the
  // module path for the tests after it.
  for (const auto& args : pdfs) {
    SCOPED_TRACE(args.back());
    EXPECT_EQ(Run(args), 1);
    const std::string said = err.str();
    // rfind with position 0 can match only at the start, so this asks whether the message begins
    // with the text.
    EXPECT_EQ(said.rfind("dozscan: cannot write PDF: libdozscan_pdf.so was not found in " + modules.string() + ", ", 0),
              0u)
        << said;
    EXPECT_EQ(Count(said, "\n"), 1u) << said;
  }
  // Run while the PDF library is still out of reach, which shows that its absence stops PDF output
  // alone.
  const int tiff = Run({"scan", "-o", File("page.tif")});
  setenv("DOZ_MODULE_PATH", saved.c_str(), 1);
  EXPECT_EQ(tiff, 0) << err.str();
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"config", "modules", "page.tif"}));
}

// dozscan itself on a pseudo-terminal: Enter, Enter, q makes a document of two pages.
TEST_F(DocumentScanTest, BatchPromptTakesEnterAndQOnATerminal) {
  const std::string path = File("prompted.pdf");
  int master = -1;
  const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  // After the fork the child must not return into the test program. If execl fails, _exit ends it
  // without flushing the stream buffers copied from the parent, and 127 then shows up as the exit
  // status.
  if (child == 0) {
    ::execl(DOZSCAN_PROGRAM, "dozscan", "scan", "--batch-prompt", "--mode", "gray", "-x", "30", "-y", "20", "-o",
            path.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::string screen;
  // Collects the program's output until the text appears, 30 seconds pass or the terminal closes.
  // `screen` keeps growing over the calls, so a text already seen would match at once; the prompts
  // differ in their page number for that reason.
  auto waitFor = [&](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (screen.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd fd{master, POLLIN, 0};
      // The short timeout lets the loop look at the deadline even when the program prints nothing.
      if (::poll(&fd, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t n = ::read(master, buffer, sizeof buffer);
      // On Linux, reading the master side fails once the program has closed its end, so an error
      // here is the normal end of output.
      if (n <= 0) break;
      screen.append(buffer, std::size_t(n));
    }
    return screen.find(text) != std::string::npos;
  };
  EXPECT_TRUE(waitFor("Place page 1 on the glass and press Enter, or type q to finish")) << screen;
  ASSERT_EQ(::write(master, "\n", 1), 1);
  EXPECT_TRUE(waitFor("Place page 2 on the glass and press Enter, or type q to finish")) << screen;
  ASSERT_EQ(::write(master, "\n", 1), 1);
  EXPECT_TRUE(waitFor("Place page 3 on the glass and press Enter, or type q to finish")) << screen;
  ASSERT_EQ(::write(master, "q\n", 2), 2);
  // The text is not expected, so this reads on until the terminal closes. Without it, a program
  // with much left to print could block on a full terminal while waitpid waits for it.
  waitFor("\x04never");  // drain until the program closes the terminal
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(master);
  // WEXITSTATUS has a meaning only for a process that exited by itself, not for one ended by a
  // signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << screen;
  EXPECT_EQ(fakes::PdfPageSizes(path).size(), 2u) << screen;
}

}  // namespace
}  // namespace app
