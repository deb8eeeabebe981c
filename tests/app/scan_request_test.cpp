#include "app/request/scan_request.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "host/files/settings_store.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

namespace app {
namespace {

class ScanRequestTest : public ::testing::Test {
 protected:
  // The words after `dozscan scan`, as its option groups read them.
  void Parse(std::vector<std::string> args) {
    parser_ = std::make_unique<CLI::App>();
    options_ = ScanOptions{};
    AddSettingsOptions(*parser_, options_.settings);
    AddDocumentOptions(*parser_, options_.document);
    AddProcessingOptions(*parser_, options_.processing);
    CLI::Option* output = parser_->add_option("-o", options_.output);
    std::reverse(args.begin(), args.end());  // the order CLI11 takes a vector in
    parser_->parse(args);
    options_.outputGiven = output->count() > 0;
  }

  // A stored set of gray pages at 200 dpi that turns them and straightens them.
  void StoreLetters() {
    SettingsRecord letters = DefaultSettingsRecord();
    letters.mode = 5;
    letters.bitsPerPixel = 8;
    letters.resolution = 200;
    ASSERT_TRUE(store_.WriteParameterSet("letters", EncodeConfiguration(letters), "rotate=90 deskew"));
  }

  fakes::TempDir dir_;
  host::SettingsStore store_{dir_.File("settings.json")};
  std::unique_ptr<CLI::App> parser_;
  ScanOptions options_;
  std::vector<std::string> warnings_;
  Warning warn_ = [this](const std::string& text) { warnings_.push_back(text); };
};

TEST_F(ScanRequestTest, AScanRequestHoldsThePresetWithTheOptionsOnTop) {
  StoreLetters();
  const std::string path = dir_.File("letter.tif");
  Parse({"--preset", "letters", "--resolution", "150", "--skip-blank=0.2", "-o", path});
  const ScanRequest request = MakeScanRequest(options_, &store_, warn_);
  EXPECT_EQ(request.record.mode, 5);
  EXPECT_EQ(request.record.resolution, 150);
  // What the driver restores is the record the checks and the listing saw, not a second reading.
  EXPECT_EQ(request.configuration, EncodeConfiguration(request.record));
  EXPECT_EQ(request.plan.format, host::ImageFormat::kTiff);
  EXPECT_EQ(request.plan.PathOfPage(1), path);
  EXPECT_EQ(request.processing.rotate, 90);
  EXPECT_TRUE(request.processing.deskew);
  ASSERT_TRUE(request.processing.skipBlankPercent);
  EXPECT_DOUBLE_EQ(*request.processing.skipBlankPercent, 0.2);
  EXPECT_TRUE(warnings_.empty());
}

TEST_F(ScanRequestTest, TheListingAndAPresetTakeTheirPartOfTheRequest) {
  StoreLetters();
  // The listing writes nothing, so an output nobody could write is no concern of it.
  Parse({"--preset", "letters", "--no-deskew", "-o", dir_.File("no/such/folder/x.png")});
  const ScanRequest listing = MakeListingRequest(options_, &store_, warn_);
  EXPECT_EQ(listing.record.resolution, 200);
  EXPECT_EQ(listing.processing.rotate, 90);
  EXPECT_FALSE(listing.processing.deskew);
  EXPECT_NE(OutputProblem(MakeScanRequest(options_, &store_, warn_)), "");

  // A new set keeps the steps it was given, not those of the set it started from.
  Parse({"--preset", "letters", "--skip-blank=1"});
  const ScanRequest preset = MakePresetRequest(options_.settings, options_.processing, &store_, warn_);
  EXPECT_EQ(preset.record.resolution, 200);
  EXPECT_EQ(preset.processing.rotate, 0);
  EXPECT_FALSE(preset.processing.deskew);
  EXPECT_TRUE(preset.processing.skipBlankPercent);
  EXPECT_EQ(preset.configuration, EncodeConfiguration(preset.record));
}

// Of several faults the user hears of the first a scan would meet, so fixing it never shows an
// earlier one the message hid.
TEST_F(ScanRequestTest, OfSeveralFaultsTheFirstIsNamed) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool deviceWithPicture;
    std::string said;
  } cases[] = {
      {"device before record", {"--config", "00"}, true, "--image sets up the built-in scanner"},
      {"record before platen", {"--config", "00", "-l", "200", "-x", "100"}, false, "--config takes the 64"},
      {"platen before document", {"-l", "200", "-x", "100", "--title", "t"}, false, "beyond the platen's width"},
      {"document before processing",
       {"--title", "t", "--mode", "halftone-4x4-bayer", "--deskew"},
       false,
       "describe a PDF"},
      {"processing", {"--mode", "halftone-4x4-bayer", "--deskew"}, false, "--deskew"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir_.File("x.png")});
    Parse(args);
    if (c.deviceWithPicture) {
      options_.device.path = dir_.File("scanner");
      options_.device.image = {dir_.File("page.png")};
    }
    try {
      static_cast<void>(MakeScanRequest(options_, &store_, warn_));
      ADD_FAILURE() << "no usage error";
    } catch (const UsageError& error) {
      EXPECT_NE(std::string(error.what()).find(c.said), std::string::npos) << error.what();
    }
  }
}

// The listing checks what it lists before it asks the scanner, as a scan does: the device named
// here does not exist, and it is not what the user hears of.
TEST_F(ScanRequestTest, AListingOfStepsAHalftoneWouldNotSurviveIsRefusedBeforeTheScannerIsAsked) {
  fakes::ScopedConfigHome home(dir_.Path());
  std::ostringstream out;
  std::ostringstream err;
  EXPECT_EQ(fakes::RunDozscan({"scan", "-A", "-d", dir_.File("missing"), "--mode", "halftone-4x4-bayer", "--deskew"},
                              out, err),
            2);
  EXPECT_NE(err.str().find("--deskew"), std::string::npos) << err.str();
  EXPECT_EQ(err.str().find("missing"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace app
