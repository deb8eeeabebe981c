/*
 * Runs the dozscan command line with given arguments and checks its exit status, its printed text
 * and the files it leaves. The fixture passes each argument list to the tool together with two
 * string streams, inside a temporary directory that also serves as configuration home. Strings
 * printed by the config command are decoded back into a SettingsRecord, so that single fields can
 * be compared. Tests that need stored parameter sets write them through SettingsStore at its
 * default path, which works only while the fixture's configuration home is in force.
 */
#include "app/cli/cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/record/settings_record.h"
#include "host/files/settings_store.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

namespace app {
namespace {

// Hex pairs with the low byte of each 16-bit field first: 0030 is the signature 0x3000, 6400 the
// revision 100, and the last two fields, 6F08 and E40D, are 0x086F = 2159 and 0x0DE4 = 3556, the
// right and bottom edges in tenths of a millimetre.
const char kDefaults[] = "003064000000010000006400640000000000000000000000000000006F08E40D";

// Each case runs in a directory of its own with its own configuration home, so no run of the
// tool touches the user's settings and nothing written can leak from one case to the next.
class CliTest : public ::testing::Test {
 protected:
  // The tests read out and err as the text of the latest run alone: several call this twice and
  // then decode the first 64 characters of out.
  int Run(std::vector<std::string> args) { return fakes::RunDozscan(std::move(args), out, err); }

  // The order of these members matters: dir_ is taken from temp_, and config_ and cwd_ from dir_.
  // Destruction runs backwards, so the process leaves the directory before temp_ goes.
  fakes::TempDir temp_;
  std::filesystem::path dir_ = temp_.Path();
  fakes::ScopedConfigHome config_{dir_ / "config"};
  fakes::ScopedCurrentDirectory cwd_{dir_};
  std::ostringstream out;
  std::ostringstream err;
};

TEST_F(CliTest, UsageErrorsExitWithTwoAndScanNothing) {
  // Several values sit one step outside their range: brightness 128 and contrast -128 against
  // -127..127, or a string beginning 003063, which makes the revision 99 instead of 100. The empty
  // list at the top is a call without a command.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"bogus"},
      {"scan", "--bogus"},
      {"scan", "--mode", "colour"},
      {"scan", "--resolution", "0"},
      {"scan", "--resolution", "40000"},
      {"scan", "--scale", "-5"},
      {"scan", "--brightness", "128"},
      {"scan", "--contrast", "-128"},
      {"scan", "-l", "-1"},
      {"scan", "-x", "0"},
      {"scan", "-y", "4000"},
      {"scan", "--resolution", "abc"},
      {"scan", "--format", "jpeg"},
      {"scan", "-o", "scan.jpg"},
      {"scan", "--retry", "-1"},
      {"scan", "--png-compression", "tiny"},
      {"prescan", "--png-compression", ""},
      {"scan", "--config", "0030"},
      {"scan", "--config", std::string(64, 'G')},
      {"scan", "--config", std::string(64, '0'), "--mode", "gray"},  // the driver would throw it away
      {"config", "--config", "003063" + std::string(kDefaults).substr(6)},
      {"scan", "--config", kDefaults, "--preset", "x"},
      {"scan", "--preset", "no such set"},
      {"scan", "-l", "300"},  // the left edge beyond the default right edge: nothing selected
      {"scan", "--image", "missing.png"},
      {"prescan", "-o", "preview.gif"},
      {"info", "--mode", "gray"},
      {"config", "--brightness", "200"},
      {"scan", "-d", ""},  // an unset variable: the built-in scanner's page would pass for the paper
      {"-d", "", "info"},
      {"-L", "-d", ""},
      {"config", "--show", kDefaults, "--resolution", "300"},  // --show would pass the option over
      {"config", "--show", kDefaults, "--preset", "x"},
      {"scan", "-o", ""},
      {"preset", "save", "gray \xFF"},  // not UTF-8, so no key of the settings file
      {"prescan", "-o", ""},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    EXPECT_EQ(Run(args), 2);
    EXPECT_FALSE(err.str().empty()) << "the reason is printed";
  }
  // Relative names, resolved in the case's own directory; "config" is the configuration home,
  // which would exist if a run had stored something.
  EXPECT_FALSE(std::filesystem::exists("scan.png"));
  EXPECT_FALSE(std::filesystem::exists("config")) << "no settings were written";
}

TEST_F(CliTest, HelpShowsDefaultsRangesAndTheExitStatus) {
  EXPECT_EQ(Run({"scan", "--help"}), 0);
  // The defaults named here agree with kDefaults: resolution 100, mode 0 for lineart and a right
  // edge of 2159 tenths, the full 215.9 mm.
  for (const char* part : {"Exit status: 0 done; 1 no image was made", "2 a usage error", "(default 100)",
                           "1..32767 dpi", "(default lineart)", "215.9 mm platen"}) {
    EXPECT_NE(out.str().find(part), std::string::npos) << part << " in\n" << out.str();
  }
}

TEST_F(CliTest, ConfigPrintsTheStringOfTheOptions) {
  EXPECT_EQ(Run({"config"}), 0);
  EXPECT_EQ(out.str(), std::string(kDefaults) + "\n");

  ASSERT_EQ(Run({"config", "--mode",     "gray", "--resolution", "300",      "--scale", "50", "--brightness",
                 "-20",    "--contrast", "7",    "--inverse",    "--mirror", "-l",      "10", "-t",
                 "20.5",   "-x",         "100",  "-y",           "50"}),
            0);
  // Takes the 64 digits and leaves the newline behind them.
  const SettingsRecord r = DecodeConfiguration(out.str().substr(0, 64));
  // One option sets two fields: gray is mode 5 together with 8 bits per pixel.
  EXPECT_EQ(r.mode, 5);
  EXPECT_EQ(r.bitsPerPixel, 8);
  EXPECT_EQ(r.resolution, 300);
  EXPECT_EQ(r.scale, 50);
  EXPECT_EQ(r.brightness, -20);
  EXPECT_EQ(r.contrast, 7);
  EXPECT_EQ(r.inverse, 1);
  EXPECT_EQ(r.mirror, 1);
  EXPECT_EQ(r.autoBackground, 0);
  // Options are in millimetres, fields in tenths, and the far edges are absolute: left 10 gives
  // 100 and width 100 gives 100 + 1000 = 1100; top 20.5 gives 205 and height 50 gives 205 + 500 =
  // 705.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 205);
  EXPECT_EQ(r.right, 1100);
  EXPECT_EQ(r.bottom, 705);
}

TEST_F(CliTest, ConfigStartsFromAGivenStringOrStoredSet) {
  SettingsRecord base = DefaultSettingsRecord();
  base.mode = 3;
  base.inverse = 1;
  base.left = 50;
  const std::string text = EncodeConfiguration(base);

  ASSERT_EQ(Run({"config", "--config", text, "--no-inverse", "-x", "20"}), 0);
  SettingsRecord r = DecodeConfiguration(out.str().substr(0, 64));
  EXPECT_EQ(r.mode, 3);
  EXPECT_EQ(r.inverse, 0);
  EXPECT_EQ(r.left, 50);
  // The width counts from the left edge of the given string, not from zero: 50 + 20 * 10 = 250.
  EXPECT_EQ(r.right, 250);
  EXPECT_EQ(r.bottom, 3556) << "the far edge stays without a height";

  host::SettingsStore(host::SettingsStore::DefaultPath()).WriteParameterSet("halftone", text);
  ASSERT_EQ(Run({"config", "--preset", "halftone", "--resolution", "150"}), 0);
  r = DecodeConfiguration(out.str().substr(0, 64));
  EXPECT_EQ(r.mode, 3);
  EXPECT_EQ(r.resolution, 150);
}

TEST_F(CliTest, ConfigShowPrintsTheFields) {
  ASSERT_EQ(Run({"config", "--show", kDefaults}), 0);
  const std::string text = out.str();
  for (const char* line : {"signature: 0x3000\n", "revision: 100\n", "mode: 0 (lineart)\n", "resolution: 100 dpi\n",
                           "right: 2159 (215.9 mm)\n", "bottom: 3556 (355.6 mm)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("note:"), std::string::npos);

  // Showing a string is not using it: the same text that --config refuses is printed here with
  // status 0 and a note.
  ASSERT_EQ(Run({"config", "--show", std::string(64, '0')}), 0);
  EXPECT_NE(out.str().find("note: signature 0x0000, not 0x3000; the driver replaces"), std::string::npos);
}

TEST_F(CliTest, ConfigurationTextsMeanWhatTheyMeanToTheDriver) {
  std::string lower = kDefaults;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  ASSERT_EQ(Run({"config", "--show", lower}), 0);
  // The expected figures follow from taking a letter as its code minus 'A' plus 10 without folding
  // case. So f counts 47, and 6f becomes 0x60 + 0x2F = 0x8F, giving 0x088F = 2191. In e40d the d
  // counts 45, giving 0x2DE4 = 11748. Signature and revision contain digits alone and survive,
  // which is why the record stays valid.
  EXPECT_NE(out.str().find("right: 2191 (219.1 mm)\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("bottom: 11748 (1174.8 mm)\n"), std::string::npos);
  EXPECT_EQ(out.str().find("note:"), std::string::npos) << "a valid record";

  // The string handed on carries the record the driver makes of the text.
  ASSERT_EQ(Run({"config", "--config", lower}), 0);
  // Records are compared, not texts, since the printed string is encoded afresh and need not
  // repeat the lower-case input.
  EXPECT_EQ(DecodeConfiguration(out.str().substr(0, 64)), DecodeConfiguration(lower));

  ASSERT_EQ(Run({"config", "--show", "0030"}), 0);
  EXPECT_NE(out.str().find("note: 4 characters; the driver reads the missing 60 as NULs\n"), std::string::npos);
  // The revision field then holds two such pairs, 0xD0D0 = 53456.
  EXPECT_NE(out.str().find("note: revision 53456, not 100"), std::string::npos) << "a pair of NULs is 0xD0";
}

TEST_F(CliTest, AConfigurationTheDriverWouldThrowAwayIsRefusedWithTheReason) {
  EXPECT_EQ(Run({"config", "--config", std::string(64, '0'), "--mode", "gray"}), 2);
  EXPECT_NE(err.str().find("--config is no valid configuration string: signature 0x0000, not 0x3000"),
            std::string::npos)
      << err.str();
  EXPECT_TRUE(out.str().empty()) << "no string for the driver to discard";
  // The four characters that --show pads out are refused when they are meant for use.
  EXPECT_EQ(Run({"config", "--config", "0030"}), 2);
  EXPECT_NE(err.str().find("this one has 4"), std::string::npos) << err.str();
}

TEST_F(CliTest, ADamagedStoredSetIsAUsageErrorThatNamesIt) {
  // Writing straight to the store gets round the tool's own checks, the only way such sets can
  // come to exist here. One has the full length but a wrong signature, the other a good start but
  // 40 characters.
  host::SettingsStore store(host::SettingsStore::DefaultPath());
  store.WriteParameterSet("broken", std::string(64, '0'));
  store.WriteParameterSet("cut", std::string(kDefaults).substr(0, 40));
  for (const char* name : {"broken", "cut"}) {
    for (std::vector<std::string> args : {std::vector<std::string>{"config"}, {"scan", "-o", "page.png"}}) {
      SCOPED_TRACE(args[0] + " " + name);
      // The added --mode must not rescue the run: a damaged base is refused, not replaced by
      // defaults with the option laid on top.
      args.insert(args.end(), {"--preset", name, "--mode", "gray"});
      EXPECT_EQ(Run(args), 2);
      EXPECT_NE(err.str().find(std::string("dozscan: the parameter set \"") + name + "\" is damaged ("),
                std::string::npos)
          << err.str();
      EXPECT_TRUE(out.str().empty()) << "no string made from the defaults";
      EXPECT_FALSE(std::filesystem::exists("page.png")) << "nothing scanned with the defaults";
    }
  }
}

TEST_F(CliTest, APresetNameTakesAtMost64Characters) {
  const std::string longest(64, 'n');
  EXPECT_EQ(Run({"preset", "save", longest}), 0) << err.str();
  EXPECT_EQ(Run({"preset", "save", longest + "n"}), 2);
  EXPECT_NE(err.str().find("at most 64 characters; this one has 65"), std::string::npos) << err.str();
  // A long name stored before the limit, or one asked for, is not echoed in full.
  host::SettingsStore store(host::SettingsStore::DefaultPath());
  store.WriteParameterSet(std::string(100000, 'x'), kDefaults);
  EXPECT_EQ(Run({"scan", "--preset", std::string(100000, 'y')}), 2);
  // Two names of 100000 characters are involved, the one asked for and the one stored; the limit
  // holds only if both are shortened.
  EXPECT_LT(err.str().size(), 400u) << err.str().size();
  EXPECT_NE(err.str().find("\"" + std::string(64, 'x') + "...\""), std::string::npos) << err.str();
}

TEST_F(CliTest, AnUnknownPresetListsTheKnownOnes) {
  EXPECT_EQ(Run({"config", "--preset", "nope"}), 2);
  EXPECT_NE(err.str().find("no parameter set named \"nope\"; no parameter sets are stored"), std::string::npos)
      << err.str();
  host::SettingsStore store(host::SettingsStore::DefaultPath());
  store.WriteParameterSet("letter", kDefaults);
  store.WriteParameterSet("A4 gray", kDefaults);
  EXPECT_EQ(Run({"scan", "--preset", "nope"}), 2);
  // The listing is not in the order of writing: "A4 gray" was stored second but comes first, as
  // 'A' sorts before 'l'.
  EXPECT_NE(err.str().find("the stored ones are \"A4 gray\", \"letter\""), std::string::npos) << err.str();
}

TEST_F(CliTest, AnOutputThatCannotBeWrittenFailsBeforeScanning) {
  std::filesystem::create_directory("folder.png");
  for (const char* output : {"missing/scan.png", "folder.png"}) {
    SCOPED_TRACE(output);
    // The command itself is well formed, hence 1 and not the 2 of a usage error.
    EXPECT_EQ(Run({"scan", "-o", output}), 1);
    EXPECT_NE(err.str().find("dozscan: "), std::string::npos);
    EXPECT_EQ(err.str().find("DODE"), std::string::npos) << "the driver was never asked";
  }
}

}  // namespace
}  // namespace app
