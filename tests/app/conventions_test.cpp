// The command line's conventions: version, long options, formats that must agree with the file
// name, numbers that are not numbers, parameter sets, the option and device lists, the progress
// line on a terminal, the emulator's announcement and what `info --clear-error` cleared.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "app/cli/commands.h"
#include "app/devices/emulator_device.h"
#include "app/record/settings_record.h"
#include "host/files/settings_store.h"
#include "scanner/emulator_options.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/dozscan_run.h"
#include "tests/fakes/emulator_program.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/platform.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using fakes::ChildProcess;

const std::string kDefaults = "003064000000010000006400640000000000000000000000000000006F08E40D";

// Matches may overlap, because the search resumes one character past the last hit: "aa" is counted
// twice in "aaa". The cases look for text that cannot overlap itself, so there the count is the
// number of separate occurrences.
std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Makes the label that SCOPED_TRACE prints for a failing table row. A space follows each argument,
// so an empty one shows up as two spaces in a row.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += a + " ";
  return text;
}

// Each case in a folder of its own, with its own settings, as the user's working directory.
class ConventionsTest : public ::testing::Test {
 protected:
  // The platform state is reset first so that nothing an earlier case set in this process carries
  // over. DIRUV_DEVICE is then unset, since a value from the caller's environment would choose the
  // device for each run without -d.
  void SetUp() override {
    win16::ResetPlatform();
    Keep("DIRUV_DEVICE", std::nullopt);
  }
  void TearDown() override {
    saved_.clear();
    win16::ResetPlatform();
  }
  // Sets (or, with nullopt, unsets) a variable for this case only.
  void Keep(const std::string& name, const std::optional<std::string>& value) {
    saved_.push_back(std::make_unique<fakes::ScopedEnv>(name, value));
  }

  // Returns the exit status: the cases expect 0 for success, 1 for a well-formed command that
  // failed and 2 for a usage error. After a run, out and err hold that run's text alone, which is
  // why the cases compare out.str() whole without emptying it first.
  int Run(std::vector<std::string> args) { return fakes::RunDozscan(std::move(args), out, err); }
  // Made anew on each call and not kept across runs. The default path is asked for while config_
  // is in place, so it is this case's settings that are read and not the user's.
  host::SettingsStore Store() const { return host::SettingsStore(host::SettingsStore::DefaultPath()); }

  // Must stay declared before cwd_ and config_, which are initialised from its path. Members are
  // destroyed in reverse order, so the process has left the folder before the folder object goes.
  fakes::TempDir dir;
  std::ostringstream out;
  std::ostringstream err;

 private:
  // Lets the cases use bare names such as long.png, both in the arguments and when reading the
  // result back.
  fakes::ScopedCurrentDirectory cwd_{dir.Path()};
  // Lies inside dir, so a folder named config may turn up among the entries of the working
  // directory.
  fakes::ScopedConfigHome config_{dir.Path() / "config"};
  // Later ones first, so a variable kept twice in a case comes back as it was before the case.
  std::vector<std::unique_ptr<fakes::ScopedEnv>> saved_;
};

TEST_F(ConventionsTest, VersionAndTheLongFormOfO) {
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out.str(), "dozscan 1.0.0\n");
  ASSERT_EQ(Run({"scan", "--output-file", "long.png", "-x", "20", "-y", "20"}), 0) << err.str();
  // 20 mm at the default 100 dpi is 20 / 25.4 * 100 = 78.7 pixels, and the fraction is dropped.
  EXPECT_EQ(fakes::ReadPng("long.png").width, 78);
  ASSERT_EQ(Run({"prescan", "--output-file", "preview.pgm"}), 0) << err.str();
  EXPECT_EQ(fakes::ReadPnm("preview.pgm").bitsPerSample, 8);
}

TEST_F(ConventionsTest, AFormatThatDisagreesWithTheFileNameIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  // Each reason is only searched for in the error text, so a fragment is enough. The rows cover
  // three kinds of conflict: format against extension (out.TIF shows that capitals are
  // recognised), mode against what .pbm or .pgm can hold, and a name that gives no format. A
  // prescan is gray, so it is refused a .pbm even though no mode was given.
  const Case cases[] = {
      {{"scan", "--format", "tiff", "-o", "out.png"}, "--format tiff disagrees with the file name out.png"},
      {{"scan", "--format", "pnm", "-o", "out.TIF"}, "disagrees"},
      {{"scan", "--mode", "gray", "-o", "out.pbm"}, "out.pbm: a .pbm file holds line art and halftones only"},
      {{"scan", "--mode", "gray", "--format", "pbm", "-o", "out"}, "--format pbm: a .pbm file holds line art"},
      {{"scan", "--mode", "lineart", "-o", "out.pgm"}, "a .pgm file holds gray only"},
      {{"scan", "-o", "out.ppm"}, "cannot tell the image format of out.ppm from its extension .ppm"},
      {{"scan", "-o", "out"}, "cannot tell the image format of out (it has no extension)"},
      {{"scan", "--format", "gif"}, "--format"},
      {{"prescan", "-o", "preview.pbm"}, "a .pbm file holds line art and halftones only, and this scan is gray"},
      {{"prescan", "--format", "png", "-o", "preview.tif"}, "disagrees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    // Status 2 means the conflict is found as a usage error and not as a failed scan.
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
  }
  // Checked once after all the rows, so an image left by any one of them fails here. The config
  // folder is allowed because it belongs to the fixture and not to a scan.
  EXPECT_TRUE(dir.Entries() == std::vector<std::string>{} || dir.Entries() == std::vector<std::string>{"config"})
      << "nothing was written";
}

TEST_F(ConventionsTest, FormatsThatAgreeAreWritten) {
  // The decoder is part of the row because the file's content has to match, not just its name.
  struct Case {
    std::vector<std::string> args;
    const char* file;
    fakes::ReadImage (*read)(const std::string&);
    int bits;
  };
  // The scans without --mode are line art, hence 1 bit; gray scans and prescans give 8. The rows
  // also show that --format ignores case, that tif and tiff are interchangeable, and that pnm
  // agrees with both .pbm and .pgm names. A name without an extension is accepted once --format
  // decides.
  const Case cases[] = {
      {{"scan", "-o", "art.pbm"}, "art.pbm", fakes::ReadPnm, 1},
      {{"scan", "--mode", "gray", "--format", "pnm", "-o", "gray.pgm"}, "gray.pgm", fakes::ReadPnm, 8},
      {{"scan", "--format", "PNG", "-o", "named-by-format"}, "named-by-format", fakes::ReadPng, 1},
      {{"scan", "--format", "tif", "-o", "scan.tiff"}, "scan.tiff", fakes::ReadTiff, 1},
      {{"prescan", "--format", "tiff", "-o", "preview.tif"}, "preview.tif", fakes::ReadTiff, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    // Copied because the table is const and the scan rows get more arguments.
    std::vector<std::string> args = c.args;
    // Keeps the scans to a small 20 mm square. The prescan row is run as it stands.
    if (args[0] == "scan") args.insert(args.end(), {"-x", "20", "-y", "20"});
    ASSERT_EQ(Run(args), 0) << err.str();
    EXPECT_EQ(c.read(c.file).bitsPerSample, c.bits);
  }
}

TEST_F(ConventionsTest, AValueThatIsNoNumberIsCalledSo) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // The messages name the long option even when the short one was typed: -l is reported as --left
  // and -x as --width. An empty value leaves two spaces after the colon. The value 1e9 is read as
  // a number and fails on its range, whereas 1.5 fails because a scale must be whole. "-128" after
  // --brightness is taken as its value, not as another option.
  const Case cases[] = {
      {{"scan", "--resolution", "abc"}, "--resolution: abc is not a number"},
      {{"scan", "--resolution", ""}, "--resolution:  is not a number"},
      {{"scan", "--scale", "1.5"}, "--scale: 1.5 is not a whole number"},
      {{"scan", "--scale", "40000"}, "--scale: 40000 is past the highest, 32767"},
      {{"scan", "--brightness", "-128"}, "--brightness: -128 is below the lowest, -127"},
      {{"config", "-l", "ten"}, "--left: ten is not a number"},
      {{"config", "-x", "0"}, "--width: 0 is below the lowest, 0.1"},
      {{"preset", "save", "a", "--contrast", "1e9"}, "--contrast: 1e9 is past the highest, 127"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
  }
}

TEST_F(ConventionsTest, ParameterSetsAreListedSavedShownAndRemoved) {
  EXPECT_EQ(Run({"preset", "list"}), 0);
  // An empty store is not an error: the list prints nothing and succeeds.
  EXPECT_EQ(out.str(), "");
  ASSERT_EQ(Run({"preset", "save", "gray page", "--mode", "gray", "--resolution", "150"}), 0) << err.str();
  // Starts from the first set and overrides only the height, so the mode and resolution checked
  // below must have come through --preset.
  ASSERT_EQ(Run({"preset", "save", "letter", "--preset", "gray page", "-y", "279.4"}), 0) << err.str();
  EXPECT_EQ(Run({"preset", "list"}), 0);
  EXPECT_EQ(out.str(), "gray page\nletter\n");

  // The same store and names as the dialog's Parameters group.
  const SettingsRecord stored = DecodeConfiguration(*Store().ReadParameterSet("letter"));
  // The modes are numbered in the order the -A listing gives them, from lineart as 0 to gray as 5.
  EXPECT_EQ(stored.mode, 5);
  EXPECT_EQ(stored.resolution, 150);
  // Stored in tenths of a millimetre: 279.4 mm becomes 2794.
  EXPECT_EQ(stored.bottom, 2794);

  ASSERT_EQ(Run({"preset", "show", "letter"}), 0);
  // Encoding the decoded record again must give the very text that show prints, so this also
  // checks that the decoding loses nothing.
  EXPECT_NE(out.str().find("name: letter\nconfiguration: " + EncodeConfiguration(stored) + "\n"), std::string::npos);
  EXPECT_NE(out.str().find("resolution: 150 dpi\n"), std::string::npos);

  // A stored set is not replaced unless asked.
  EXPECT_EQ(Run({"preset", "save", "letter", "--mode", "lineart"}), 1);
  EXPECT_NE(err.str().find("a parameter set named \"letter\" is stored already; --replace replaces it"),
            std::string::npos);
  // The refused save must leave the old set untouched, still gray.
  EXPECT_EQ(DecodeConfiguration(*Store().ReadParameterSet("letter")).mode, 5);
  ASSERT_EQ(Run({"preset", "save", "letter", "--mode", "lineart", "--replace"}), 0);
  EXPECT_EQ(DecodeConfiguration(*Store().ReadParameterSet("letter")).mode, 0);

  ASSERT_EQ(Run({"preset", "remove", "gray page"}), 0);
  // The same removal again now fails, and the message offers the names that are left.
  EXPECT_EQ(Run({"preset", "remove", "gray page"}), 1);
  EXPECT_NE(err.str().find("no parameter set named \"gray page\"; the stored ones are \"letter\""), std::string::npos)
      << err.str();
  EXPECT_EQ(Run({"preset", "show", "nothing"}), 1);
  EXPECT_EQ(Store().ParameterSetNames(), std::vector<std::string>{"letter"});
}

TEST_F(ConventionsTest, AParameterSetNeedsAPrintableName) {
  // The list prints one name a line, so a name with a line break in it would read as two sets.
  for (const std::string& name : {std::string(""), std::string("two\nlines"), std::string("tab\there")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run({"preset", "save", name}), 2);
    EXPECT_FALSE(err.str().empty());
  }
  EXPECT_TRUE(Store().ParameterSetNames().empty());
  EXPECT_EQ(Run({"preset"}), 2) << "a preset subcommand is needed";
}

// A software scanner of the build behind a real pseudo-terminal, linked at `link`.
// The software scanner as the program a user starts.
class EmulatorProgram : public fakes::EmulatorProgram {
 public:
  // Fixes the program to the one named by DOZ_EMULATOR_PROGRAM, so a case gives only the link and
  // the options. The link is the path the case then passes as the device.
  EmulatorProgram(const std::string& link, std::vector<std::string> options)
      : fakes::EmulatorProgram(DOZ_EMULATOR_PROGRAM, link, std::move(options)) {}
};

// The ranges come from the scanner through the driver's dialogs, not from a table of the tool's.
TEST_F(ConventionsTest, AllOptionsListsTheRangesTheScannerReports) {
  const std::string device = dir.File("scanner");
  // Ranges unlike those the command line itself enforces: --brightness is parsed from -127 up,
  // while this scanner reports -100. A listing built from fixed limits would therefore not match.
  EmulatorProgram emulator(device, {"--resolution-range", "50,600", "--scale-range", "10,400", "--brightness-range",
                                    "-100,90", "--contrast-range", "-60,60"});
  // An empty terminal name means the emulator did not come up, and the rest of the case would only
  // fail in confusing ways.
  ASSERT_FALSE(emulator.Terminal().empty());
  // The options given with -A become the current values, shown in brackets. A scale of 800 passes
  // the parser, whose limit is 32767, but lies above the scanner's 400, so the listing shows 400
  // and says what was asked.
  ASSERT_EQ(Run({"scan", "-A", "-d", device, "--brightness", "20", "--scale", "800", "--mirror", "-x", "100"}), 0)
      << err.str();
  const std::string listing = out.str();
  for (const char* line : {
           // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line of the listing, split in two
           "  --mode lineart|halftone-8x8-fatting|halftone-4x4-fatting|halftone-4x4-bayer|halftone-4x4-vertical|gray "
           "[lineart] (default lineart)\n",
           "  --resolution 50..600 dpi [100] (default 100)\n",
           "  --scale 10..400% [400] (default 100; 800 asked, the driver takes 400)\n",
           "  --brightness -100..90 [20] (default 0)\n",
           "  --contrast -60..60 [0] (default 0)\n",
           "  --mirror on|off [on] (default off)\n",
           "  -x, --width 0.1..215.9 mm [100] (default 215.9)\n",
           "  -y, --height 0.1..355.6 mm [355.6] (default 355.6)\n",
       }) {
    // Each expected line includes its newline, so extra text at the end fails, but the order of
    // the lines is not checked.
    EXPECT_NE(listing.find(line), std::string::npos) << line << "in\n" << listing;
  }
  EXPECT_FALSE(std::filesystem::exists("scan.png")) << "the listing scans nothing";

  // A --preset is the current value as well.
  ASSERT_EQ(Run({"preset", "save", "dark", "--brightness", "-50"}), 0);
  ASSERT_EQ(Run({"scan", "--all-options", "-d", device, "--preset", "dark"}), 0) << err.str();
  EXPECT_NE(out.str().find("  --brightness -100..90 [-50] (default 0)\n"), std::string::npos) << out.str();
}

TEST_F(ConventionsTest, AllOptionsWithoutAScannerListsNothing) {
  EXPECT_EQ(Run({"scan", "-A", "-d", dir.File("none")}), 1);
  // Nothing may reach standard output on failure, not even part of a listing.
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("dozscan: " + dir.File("none") + ": No such file or directory\n"), std::string::npos)
      << err.str();

  // One range left unanswered: the dialog's own range would be listed as the scanner's.
  const std::string device = dir.File("scanner");
  EmulatorProgram emulator(device, {"--no-answer", "10323"});
  // Shortens the wait for the answer that never comes to 300 milliseconds. It is a setting of this
  // process, so it is put back straight after the run, before the checks.
  win16::SetDeviceReadTimeout(300);
  EXPECT_EQ(Run({"scan", "-A", "-d", device}), 1);
  win16::SetDeviceReadTimeout(win16::kDefaultDeviceReadTimeoutMs);
  EXPECT_EQ(out.str(), "");
  EXPECT_NE(err.str().find("dozscan: the scanner left some range inquiries unanswered"), std::string::npos)
      << err.str();
}

TEST_F(ConventionsTest, ListDevicesNamesTheGivenDeviceAndTheBuiltInOneWithTheirModels) {
  EXPECT_EQ(Run({"-L"}), 0) << err.str();
  // With no -d and DIRUV_DEVICE unset by the fixture, the built-in scanner is the only entry.
  EXPECT_EQ(out.str(), "(built-in): model 9195A, firmware 1992, Week #15; the software scanner used without -d\n");

  const std::string device = dir.File("scanner");
  EmulatorProgram emulator(device, {"--model", "8190"});
  ASSERT_EQ(Run({"--list-devices", "-d", device}), 0) << err.str();
  // The named device comes first, ahead of the built-in one, so only the first line is compared.
  EXPECT_EQ(out.str().substr(0, out.str().find('\n')), device + ": model 8190, firmware 1992, Week #15");
  Keep("DIRUV_DEVICE", device);
  ASSERT_EQ(Run({"-L"}), 0) << err.str();
  EXPECT_EQ(Count(out.str(), device + ": model 8190"), 1u) << "DIRUV_DEVICE names the device when -d does not";
  {
    // A scanner that does not give its firmware is still listed and still counts as a success.
    // DIRUV_DEVICE is set at this point, and -d takes precedence over it.
    const std::string silent = dir.File("no-date-code");
    EmulatorProgram noDate(silent, {"--no-answer", "4"});
    ASSERT_EQ(Run({"-L", "-d", silent}), 0) << err.str();
    EXPECT_NE(out.str().find(silent + ": model 9195A, firmware not given\n"), std::string::npos) << out.str();
  }

  // A device that cannot be reached makes the status 1, yet its entry goes to standard output with
  // the rest of the list.
  EXPECT_EQ(Run({"-L", "-d", dir.File("missing")}), 1);
  EXPECT_NE(out.str().find(dir.File("missing") + ": no such file\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("(built-in): model 9195A"), std::string::npos) << "the built-in one is listed all the same";
  // A directory exists but cannot be opened as a device, so it gets a different message from a
  // missing file.
  EXPECT_EQ(Run({"-L", "-d", dir.Path().string()}), 1);
  EXPECT_NE(out.str().find(dir.Path().string() + ": cannot be opened: Is a directory\n"), std::string::npos)
      << out.str();
  // -L stands alone: together with a subcommand it is a usage error.
  EXPECT_EQ(Run({"-L", "scan"}), 2);
}

TEST_F(ConventionsTest, ADeviceBeforeTheSubcommandOrInTheEnvironmentIsUsed) {
  const std::string device = dir.File("scanner");
  // Model 8190 differs from the built-in scanner's 9195A, so seeing it in the output proves that
  // this device was the one asked.
  EmulatorProgram emulator(device, {"--model", "8190"});
  ASSERT_EQ(Run({"-d", device, "info"}), 0) << err.str();
  EXPECT_NE(out.str().find("Scanner Model : 8190\n"), std::string::npos) << out.str();
  Keep("DIRUV_DEVICE", device);
  ASSERT_EQ(Run({"info"}), 0) << err.str();
  EXPECT_NE(out.str().find("Scanner Model : 8190\n"), std::string::npos) << out.str();
  // The variable still points at a working scanner, so the failure can only come from the missing
  // file given with -d.
  ASSERT_EQ(Run({"info", "-d", dir.File("missing")}), 1) << "-d wins over DIRUV_DEVICE";
}

TEST_F(ConventionsTest, ClearErrorSaysWhichErrorItCleared) {
  struct Case {
    scanner::DeviceError error;
    const char* cleared;
  };
  const Case cases[] = {
      {scanner::DeviceError::kPaperJam, "Cleared Error : Paper Jam\n"},
      {scanner::DeviceError::kNone, "Cleared Error : none (the scanner reported no error)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cleared);
    // The error is planted in an emulator built here, and RunInfo is called directly with it as
    // the backend, without going through the command line.
    scanner::EmulatorOptions options;
    options.currentError = c.error;
    InfoCommand command;
    command.clearError = true;
    command.device.backend = std::make_shared<EmulatorDevice>(std::make_shared<scanner::Emulator>(options));
    // RunInfo is not reached through Run here, so the streams still hold the previous row's text
    // and have to be emptied by hand.
    out.str("");
    err.str("");
    ASSERT_EQ(RunInfo(command, out, err), 0) << err.str();
    // The cleared error has to be the first line. The report after it shows the state once
    // cleared, so Current Error is None in both rows.
    EXPECT_EQ(out.str().substr(0, out.str().find('\n') + 1), c.cleared);
    EXPECT_NE(out.str().find("Current Error : None\n"), std::string::npos) << out.str();
  }
}

// What a person sees: the progress rewrites one line of the terminal; a pipe gets a line a step.
TEST_F(ConventionsTest, ProgressRewritesOneLineOnATerminalAndPrintsLinesOnAPipe) {
  const std::vector<std::string> args{"scan", "-p", "-o", dir.File("p.png"), "--mode", "gray", "--resolution", "150"};
  // Run as a separate program, because its error output must be a real terminal; the string
  // streams of Run are not one.
  ChildProcess terminal(DOZSCAN_PROGRAM, args, ChildProcess::ErrorOutput::kTerminal);
  ASSERT_EQ(terminal.Wait(60s), 0) << terminal.Errors();
  const std::string seen = terminal.Errors();
  EXPECT_GE(Count(seen, "\rProgress: "), 10u) << seen;
  // The program's single newline arrives as "\r\n" because the terminal puts a carriage return
  // before it.
  EXPECT_NE(seen.find("\rProgress: 100.0%\r\n"), std::string::npos) << "the line ends once, at the end";
  EXPECT_EQ(Count(seen, "\n"), 1u) << seen;

  ChildProcess pipe(DOZSCAN_PROGRAM, args, ChildProcess::ErrorOutput::kPipe);
  ASSERT_EQ(pipe.Wait(60s), 0) << pipe.Errors();
  EXPECT_EQ(pipe.Errors().find('\r'), std::string::npos);
  EXPECT_GE(Count(pipe.Errors(), "Progress: "), 10u);
  // As many newlines as steps, and no carriage return, so a log or a filter reading the pipe gets
  // whole lines.
  EXPECT_EQ(Count(pipe.Errors(), "\n"), Count(pipe.Errors(), "Progress: ")) << "one line a step";
}

TEST_F(ConventionsTest, AProgressLineEndsBeforeADriverMessage) {
  const std::string device = dir.File("scanner");
  // The scanner goes away during the scan, so the driver's message arrives while a progress line
  // is still open.
  EmulatorProgram emulator(device, {"--hang-up-after", "300"});
  ChildProcess terminal(DOZSCAN_PROGRAM, {"scan", "-p", "-d", device, "-o", dir.File("jam.png")},
                        ChildProcess::ErrorOutput::kTerminal);
  EXPECT_EQ(terminal.Wait(60s), 1);
  const std::string seen = terminal.Errors();
  const std::size_t message = seen.find("DODE DOZ300u");
  ASSERT_NE(message, std::string::npos) << seen;
  // The two characters just before the message must be the terminal's line end; otherwise the text
  // would run on from the percentage.
  EXPECT_EQ(seen.substr(message - 2, 2), "\r\n") << "the message starts a line of its own:\n" << seen;
  // The broken-off scan leaves no image under the requested name.
  EXPECT_FALSE(std::filesystem::exists(dir.File("jam.png")));
}

TEST_F(ConventionsTest, TheEmulatorSaysWhereItServesAndLeavesNothingBehind) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    // The same link name is used for all three signals, so each round also relies on the one
    // before having removed it.
    const std::string link = dir.File("doz300u");
    ChildProcess server(DOZSCAN_PROGRAM, {"emulator", "--link", link}, ChildProcess::ErrorOutput::kPipe);
    // Waiting for the announcement makes sure the emulator is serving before the link is examined
    // and the signal is sent.
    const std::string announcement = server.ReadOutputLine(10s);
    // rfind with position 0 tests only the start of the text. The number after /dev/pts/ changes
    // from run to run, so it is left out.
    EXPECT_EQ(announcement.rfind("serving " + link + " (/dev/pts/", 0), 0u) << announcement;
    EXPECT_NE(announcement.find("); Ctrl-C stops"), std::string::npos) << announcement;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    server.Signal(signal);
    // Status 0 shows that the signal was handled as an orderly stop and did not kill the process.
    EXPECT_EQ(server.Wait(10s), 0);
    EXPECT_EQ(server.Errors(), "dozscan emulator: stopped (by a signal); " + link + " is removed\n");
    // is_symlink looks at the link itself. exists would follow it and report false for a link left
    // dangling, hiding what this checks for.
    EXPECT_FALSE(std::filesystem::is_symlink(link));
  }
}

TEST_F(ConventionsTest, AnEmulatorTranscriptThatCannotBeWrittenEndsItWithAFailure) {
  const std::string link = dir.File("doz300u");
  // /dev/full can be opened but refuses each write as if the disk were full, so the trouble
  // appears only once there is something to record.
  ChildProcess server(DOZSCAN_PROGRAM, {"emulator", "--link", link, "--transcript", "/dev/full"},
                      ChildProcess::ErrorOutput::kPipe);
  ASSERT_FALSE(server.ReadOutputLine(10s).empty()) << "the emulator did not come up";
  // This exchange gives the emulator traffic to record. The client must still succeed: a failing
  // transcript does not disturb the service.
  ChildProcess info(DOZSCAN_PROGRAM, {"info", "-d", link}, ChildProcess::ErrorOutput::kPipe);
  EXPECT_EQ(info.Wait(60s), 0) << info.Errors();
  server.Signal(SIGTERM);
  // The same signal that otherwise ends in status 0 now gives 1, because the transcript is
  // incomplete.
  EXPECT_EQ(server.Wait(10s), 1);
  EXPECT_NE(server.Errors().find("the transcript /dev/full could not be written in full"), std::string::npos)
      << server.Errors();
}

// Descriptors the caller closed are taken by the first files and pipes a program opens; the image
// for standard output must not go into one of dozscan's own.
TEST_F(ConventionsTest, AnImageForAClosedStandardOutputIsAFailure) {
  // exec replaces the shell, so the status is dozscan's own. "<&-" and ">&-" close standard input
  // and output, which frees descriptors 0 and 1 for the next files opened. Only the error text is
  // kept, in a file.
  const std::string command = std::string("exec '") + DOZSCAN_PROGRAM +
                              "' scan --resolution 30 -x 10 -y 10 -o - <&- >&- 2>'" + dir.File("errors") + "'";
  const int status = std::system(command.c_str());
  // system returns a wait status, not an exit code, so WEXITSTATUS has a meaning only after a
  // normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream errors(dir.File("errors"));
  const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("cannot write standard output: it is closed or not open for writing"), std::string::npos) << said;
}

TEST_F(ConventionsTest, TextThatCannotBeWrittenToStandardOutputIsAFailure) {
  // Each kind of text output is covered, --help and --version included. Short text may sit in a
  // buffer until the end, so the failure can come as late as the final flush.
  for (const char* args : {"config --mode gray", "config --show 0030", "info", "--help", "--version"}) {
    SCOPED_TRACE(args);
    // args stays outside the quotes so that the shell splits it into words, while the program's
    // path is quoted in case it holds spaces.
    const std::string command =
        std::string("exec '") + DOZSCAN_PROGRAM + "' " + args + " >/dev/full 2>'" + dir.File("errors") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream errors(dir.File("errors"));
    const std::string said((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("dozscan: cannot write standard output"), std::string::npos) << said;
  }
}

}  // namespace
}  // namespace app
