// dozscan end to end: the driver's own dialogs, the host and the in-process emulator.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/cli.h"
#include "app/cli/commands.h"
#include "app/devices/emulator_device.h"
#include "app/record/settings_record.h"
#include "scanner/emulator_options.h"
#include "tests/fakes/document_tools.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/output_capture.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/small_file_system.h"
#include "tests/fakes/temp_dir.h"
#include "win16/platform.h"

namespace app {
namespace {

// Moves on by one character after a hit. The texts counted in these tests cannot overlap
// themselves, so an occurrence counts once.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Runs dozscan inside the test process, with a folder and configuration home of its own, and
// resets the platform before and after a test so that driver and device state does not carry over.
// Tests that need a faulty scanner skip Run: they fill a ScanCommand with an emulator set up to
// fail and call RunScan.
class DozscanTest : public ::testing::Test {
 protected:
  void SetUp() override { win16::ResetPlatform(); }
  void TearDown() override { win16::ResetPlatform(); }

  int Run(std::vector<std::string> args) { return fakes::RunDozscan(std::move(args), out, err); }
  std::string File(const char* name) const { return (dir / name).string(); }
  // Reads what the last run stored. Parsing throws if no run has written the file yet, which fails
  // the test.
  nlohmann::json Settings() const {
    std::ifstream in(dir / "config" / "dozscan" / "settings.json");
    return nlohmann::json::parse(in);
  }

  // Order matters: `temp` owns the folder, `dir` takes its path and `config` is built from `dir`.
  // They are destroyed in reverse, so the folder goes last.
  fakes::TempDir temp;
  std::filesystem::path dir = temp.Path();
  fakes::ScopedConfigHome config{dir / "config"};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(DozscanTest, ScansInEveryFormatWithTheSizeAndResolutionAsked) {
  struct Case {
    std::vector<std::string> options;
    const char* file;
    fakes::ReadImage (*read)(const std::string&);
    // Sizes are length times dpi / 25.4 in whole pixels: 50 mm at 150 dpi are 295.3, so 295, and
    // 100 mm at 50 dpi are 196.85, so 196. A scale of 50 halves the default 100 dpi to 50.
    int width, height, bits;
    // 0 skips the check, because PNM has no field for a resolution.
    double dpi;
  } cases[] = {
      {{}, "scan.png", fakes::ReadPng, 850, 1400, 1, 100},
      {{"--mode", "gray", "--resolution", "150", "-l", "10", "-t", "10", "-x", "50", "-y", "40"},
       "gray.png",
       fakes::ReadPng,
       295,
       236,
       8,
       150},
      {{"--mode", "halftone-8x8-fatting", "--scale", "50", "-x", "100", "-y", "100"},
       "half.tif",
       fakes::ReadTiff,
       196,
       196,
       1,
       50},
      {{"--mode", "gray", "--resolution", "50", "--format", "pnm"}, "plain.img", fakes::ReadPnm, 425, 700, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> args{"scan", "-o", File(c.file)};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Run(args), 0) << err.str();
    const fakes::ReadImage image = c.read(File(c.file));
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_EQ(image.bitsPerSample, c.bits);
    if (c.dpi > 0) {
      // The tolerance is needed because PNG stores whole pixels per metre: 100 dpi becomes 3937,
      // which reads back as 99.9998 dpi.
      EXPECT_NEAR(image.dpi, c.dpi, 0.05);
    }
  }
  EXPECT_EQ(Settings()["configuration"].get<std::string>().size(), 64u) << "the last settings are kept";
}

TEST_F(DozscanTest, AScanFromALowerCaseConfigurationHasTheDriversWidth) {
  // `right` 1242 is "DA04"; in lower case "da04" the driver reads 0xFA, 0x04: 1274 tenths, 501
  // pixels at 100 dpi (1242 would give 489).
  SettingsRecord record = DefaultSettingsRecord();
  // The low byte comes first in the configuration text: 1242 is 0x04DA, written DA04, and the 1274
  // read from the lower case form is 0x04FA.
  record.right = 1242;
  std::string lower = EncodeConfiguration(record);
  // The cast to unsigned char is required, since tolower is undefined for negative values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Without -x the width comes from the configuration text, which is what the test measures. -y
  // overrides the height: 20 mm at 100 dpi are 78.7 pixels, so 78.
  ASSERT_EQ(Run({"scan", "--config", lower, "-y", "20", "-o", File("lower.png")}), 0) << err.str();
  const fakes::ReadImage image = fakes::ReadPng(File("lower.png"));
  EXPECT_EQ(image.width, 501);
  EXPECT_EQ(image.height, 78);
}

TEST_F(DozscanTest, WithoutTheDriverLibraryItSaysWhereItLooked) {
  const std::string saved = std::getenv("DOZ_MODULE_PATH") ? std::getenv("DOZ_MODULE_PATH") : "";
  const std::filesystem::path empty = dir / "modules";
  std::filesystem::create_directory(empty);
  setenv("DOZ_MODULE_PATH", empty.c_str(), 1);
  // The status is kept and checked after the module path is restored, so that later tests find the
  // driver again whatever the outcome.
  const int status = Run({"scan", "-o", File("none.png")});
  setenv("DOZ_MODULE_PATH", saved.c_str(), 1);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.str().find("libDRIVER.so was not found in " + empty.string()), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(File("none.png")));
}

TEST_F(DozscanTest, TheCompressionChoiceChangesTheBytesAndNeverThePixels) {
  for (const char* file : {"chart.png", "chart.tif"}) {
    SCOPED_TRACE(file);
    std::map<std::string, std::uintmax_t> sizes;
    // Holds the image of the first choice, "fast"; the other choices are compared with it, sample
    // for sample.
    std::optional<fakes::ReadImage> first;
    for (const char* choice : {"fast", "default", "small"}) {
      // The choice goes in front, as in fast-chart.png, so the extension that selects the format
      // stays at the end.
      const std::string path = File((std::string(choice) + "-" + file).c_str());
      ASSERT_EQ(Run({"scan", "-o", path, "--mode", "gray", "--resolution", "100", "--png-compression", choice}), 0)
          << err.str();
      const fakes::ReadImage image = std::string(file).ends_with(".png") ? fakes::ReadPng(path) : fakes::ReadTiff(path);
      if (!first) first = image;
      EXPECT_EQ(image.gray, first->gray) << choice;
      sizes[choice] = std::filesystem::file_size(path);
    }
    // Strictly smaller: if the writer ignored the option, both files would have the same size.
    EXPECT_LT(sizes["small"], sizes["default"]) << "the choice reaches the writer";
  }
  ASSERT_EQ(Run({"prescan", "-o", File("preview.png"), "--png-compression", "small"}), 0) << err.str();
  EXPECT_EQ(fakes::ReadPng(File("preview.png")).width, 425);
}

TEST_F(DozscanTest, ProgressGoesToStandardError) {
  ASSERT_EQ(Run({"scan", "-o", File("p.png"), "-p"}), 0) << err.str();
  const std::string text = err.str();
  EXPECT_GE(Count(text, "Progress: "), 10u);
  EXPECT_NE(text.find("Progress: 100.0%\n"), std::string::npos);
  // Standard output has to stay free of text, because with -o - it carries the image itself.
  EXPECT_TRUE(out.str().empty());
}

TEST_F(DozscanTest, ADriverMessageIsPrintedAndRetriedAsOftenAsAsked) {
  scanner::EmulatorOptions options;
  options.faults.failingCommands.push_back(*scanner::ParseFailingCommand("aR"));
  for (int retries : {0, 2}) {
    SCOPED_TRACE(retries);
    ScanCommand command;
    command.output = File("scan.png");
    std::ofstream(command.output) << "earlier";
    command.retries = retries;
    // Each round gets a new emulator with the same fault, so nothing is left over from the
    // previous round.
    command.device.backend = std::make_shared<EmulatorDevice>(std::make_shared<scanner::Emulator>(options));
    err.str("");
    EXPECT_EQ(RunScan(command, out, err), 1);
    const std::string text = err.str();
    // The first attempt is not a retry: 0 retries give one message and 2 give three.
    EXPECT_EQ(Count(text, "DODE DOZ300u: Transmission Error to Scanner\n"), std::size_t(retries + 1));
    EXPECT_NE(text.find("dozscan: no image was made"), std::string::npos);
    std::ifstream in(command.output);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "earlier") << "a failed scan leaves the file that was there";
  }
}

// The pages of what arrived, whatever the format holds.
using PageReader = std::vector<fakes::ReadImage> (*)(const std::string&);
// These wrappers give the single page formats the same shape as TIFF and PDF, a list of pages, so
// one table can hold a reader for each format.
std::vector<fakes::ReadImage> PngPages(const std::string& path) { return {fakes::ReadPng(path)}; }
std::vector<fakes::ReadImage> TiffPages(const std::string& path) { return fakes::ReadTiffPages(path); }
std::vector<fakes::ReadImage> PnmPages(const std::string& path) { return {fakes::ReadPnm(path)}; }
std::vector<fakes::ReadImage> JpegPages(const std::string& path) { return {fakes::ReadJpeg(path)}; }
std::vector<fakes::ReadImage> PdfPages(const std::string& path) { return fakes::PdfImages(path); }

TEST_F(DozscanTest, StandardOutputTakesTheImageInTheFormatAsked) {
  struct Case {
    std::vector<std::string> args;
    PageReader read;
    std::size_t pages;
  } cases[] = {
      {{"scan", "-o", "-"}, PngPages, 1},
      {{"scan", "-o", "-", "--format", "tiff"}, TiffPages, 1},
      {{"scan", "-o", "/dev/stdout", "--format", "pnm"}, PnmPages, 1},
      {{"prescan", "-o", "-"}, PngPages, 1},
      {{"scan", "-o", "-", "--format", "jpeg", "--mode", "gray"}, JpegPages, 1},
      {{"scan", "-o", "-", "--format", "pdf"}, PdfPages, 1},
      {{"scan", "-o", "-", "--format", "pdf", "--batch-count", "2"}, PdfPages, 2},
      {{"scan", "-o", "/dev/stdout", "--format", "tiff", "--batch-count", "3"}, TiffPages, 3},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += arg + " ";
    SCOPED_TRACE(trace);
    // The image goes to the process's own standard output and not to the `out` stream that Run
    // fills, so it has to be caught at that level.
    auto capture = fakes::OutputCapture::StandardOutput();
    const int status = Run(c.args);
    // Taken before the first assertion, so that no text of the test program can get in among the
    // image bytes.
    const std::string received = capture->Finish();
    ASSERT_EQ(status, 0) << err.str();
    std::filesystem::create_directory(dir / "received");
    const std::string path = (dir / "received" / "file").string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the reader opens it.
    std::ofstream(path, std::ios::binary) << received;
    const std::vector<fakes::ReadImage> pages = c.read(path);
    ASSERT_EQ(pages.size(), c.pages);
    for (const fakes::ReadImage& page : pages) EXPECT_GT(page.width, 0);
    std::filesystem::remove_all(dir / "received");
    EXPECT_FALSE(std::filesystem::exists(File("-")));
  }
  // An output file put in place by a rename would have replaced this link.
  EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout")) << "the system's link stays";
}

TEST_F(DozscanTest, AFullDiskNamesTheFileAndKeepsWhatWasThere) {
  const fakes::SmallFileSystem disk(dir / "disk", 32 * 1024);
  // Such a small file system cannot be set up on every machine; the test is then skipped, not
  // failed.
  if (!disk.Unavailable().empty()) GTEST_SKIP() << disk.Unavailable();
  struct Case {
    const char* file;
    std::vector<std::string> more;
  } cases[] = {
      {"scan.tiff", {}},
      {"doc.pdf", {"--batch-count", "2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = disk.File(c.file);
    std::ofstream(path) << "earlier";
    // At 300 dpi the default page is 2550 x 4200 gray samples, about 10.7 million bytes before
    // compression, against 32768 bytes on the disk.
    std::vector<std::string> args{"scan", "-o", path, "--mode", "gray", "--resolution", "300"};
    args.insert(args.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(Run(args), 1);
    EXPECT_NE(err.str().find("dozscan: cannot write " + path + ": No space left on device\n"), std::string::npos)
        << err.str();
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "earlier");
    // Counts the folder's entries: the earlier file must be the single one, so a temporary file
    // left by the failed write would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "disk"), {}), 1) << "no temporary file stays";
    // Gives its space back before the next case.
    std::filesystem::remove(path);
  }
}

TEST_F(DozscanTest, PrescanWritesThePreviewOfTheWholePage) {
  ASSERT_EQ(Run({"prescan", "-o", File("preview.png")}), 0) << err.str();
  const fakes::ReadImage image = fakes::ReadPng(File("preview.png"));
  // The same page as the default scan of 850 x 1400 at 100 dpi, so the preview has 50 dpi.
  EXPECT_EQ(image.width, 425);
  EXPECT_EQ(image.height, 700);
  EXPECT_EQ(image.bitsPerSample, 8);
}

TEST_F(DozscanTest, InfoShowsTheThreeRowsAndStoresTheSetup) {
  ASSERT_EQ(Run({"info", "--model", "9195B"}), 0) << err.str();
  EXPECT_EQ(out.str(), "Scanner Model : 9195B\nFirmware Date Code : 1992, Week #15\nCurrent Error : None\n");
  // The setup is stored under the device's name when info runs, without a scan.
  EXPECT_EQ(Settings()["setups"]["DODE DOZ300u"], "02000000000000");
  ASSERT_EQ(Run({"info", "--clear-error"}), 0) << err.str();
  EXPECT_NE(out.str().find("Current Error : None\n"), std::string::npos);
}

TEST_F(DozscanTest, ADeviceThatCannotBeOpenedIsNamedOnceWithTheReason) {
  std::filesystem::create_directory(File("adir"));
  std::ofstream(File("regular.txt")) << "not a scanner";
  struct Case {
    std::string path;
    // The first two cases fail alike for a missing file and a missing folder. A regular file
    // exists and can be opened, so its reason is dozscan's own and not one from the system.
    const char* reason;
  } cases[] = {
      {File("no-such-device"), "No such file or directory"},
      {File("no-such-dir") + "/doz", "No such file or directory"},
      {File("regular.txt"), "not a character device"},
      {File("adir"), "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string named = "dozscan: " + c.path + ": " + c.reason + "\n";
    EXPECT_EQ(Run({"scan", "-d", c.path, "-o", File("scan.png")}), 1);
    EXPECT_EQ(Count(err.str(), "DODE DOZ300u: DIRUV.SYS is not present!\n"), 1u) << err.str();
    // Exactly one: the reason must not be repeated when the driver and dozscan both meet the same
    // failed open. Counting works because `err` holds the messages of the latest run alone.
    EXPECT_EQ(Count(err.str(), named), 1u) << err.str();
    EXPECT_LT(err.str().find("DIRUV.SYS"), err.str().find(named)) << "the driver's message comes first";
    EXPECT_FALSE(std::filesystem::exists(File("scan.png")));
    EXPECT_EQ(Run({"prescan", "-d", c.path, "-o", File("preview.png")}), 1);
    EXPECT_EQ(Count(err.str(), named), 1u) << err.str();
    // info meets the same failure through another driver message, but the line with path and
    // reason must be the same.
    EXPECT_EQ(Run({"info", "-d", c.path}), 1);
    EXPECT_EQ(Count(err.str(), "DODE DOZ300u: Error opening the scanner device.\n"), 1u) << err.str();
    EXPECT_EQ(Count(err.str(), named), 1u) << err.str();
  }
}

TEST_F(DozscanTest, TheBuiltInScannersOptionsWithADeviceAreAUsageError) {
  std::ofstream(File("photo.png")) << "never read: the options are refused first";
  const std::vector<std::vector<std::string>> cases = {
      {"scan", "-d", File("device"), "--image", File("photo.png")},
      {"scan", "-d", File("device"), "--model", "9195B"},
      {"prescan", "-d", File("device"), "--image", File("photo.png")},
      {"info", "-d", File("device"), "--model", "9195B"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[3]);
    EXPECT_EQ(Run(args), 2);
    // args[3] is the refused option in all four cases, so the message must name the option that
    // was really given.
    EXPECT_NE(err.str().find(args[3] + " sets up the built-in scanner"), std::string::npos) << err.str();
  }
  // The variable is the second way to name a device, so the refusal must work without -d. EXPECT
  // does not leave the test, so the variable is removed again even on failure.
  setenv("DIRUV_DEVICE", File("device").c_str(), 1);
  EXPECT_EQ(Run({"scan", "--model", "9195B", "-o", File("scan.png")}), 2) << "the environment names a device too";
  unsetenv("DIRUV_DEVICE");
  EXPECT_FALSE(std::filesystem::exists(File("scan.png")));
}

TEST_F(DozscanTest, APageTheScannerCutShortNamesTheScannersError) {
  scanner::EmulatorOptions options;
  // The default page has 1400 lines, so the jam comes with the page well begun and part of its
  // image already received.
  options.faults.paperJamAfterLines = 100;
  ScanCommand command;
  command.output = File("jam.png");
  std::ofstream(command.output) << "earlier";
  command.device.backend = std::make_shared<EmulatorDevice>(std::make_shared<scanner::Emulator>(options));
  EXPECT_EQ(RunScan(command, out, err), 1);
  // Searched as one text, so the three lines must follow each other directly: the driver's
  // message, how far the scan came, then the scanner's own error.
  EXPECT_NE(err.str().find("DODE DOZ300u Scanner Driver: Scan Aborted.\n"
                           "dozscan: the scanner stopped after 100 of 1400 lines\n"
                           "dozscan: Current Error : Paper Jam\n"),
            std::string::npos)
      << err.str();
  std::ifstream in(command.output);
  std::string kept;
  in >> kept;
  // The 100 lines that did arrive must not replace the file that was there.
  EXPECT_EQ(kept, "earlier");
}

}  // namespace
}  // namespace app
