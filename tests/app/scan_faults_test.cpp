// What dozscan makes of a scanner that misbehaves, seen as a user sees it: the program run against a
// real pseudo-terminal, with the software scanner's fault options or a fake that falls silent, and
// stopped by signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/child_process.h"
#include "tests/fakes/emulator_program.h"
#include "tests/fakes/file_contents.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/pty_scanner.h"
#include "tests/fakes/scoped_env.h"
#include "tests/fakes/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using fakes::ChildProcess;

// A wait that only a hang exceeds; the times themselves are measured elsewhere.
constexpr auto kHang = 120s;

// Starts dozscan as a separate process against a scanner on a terminal. What it writes goes into a
// folder of its own below dir, so the config folder and the scanner's device name do not turn up
// among the output files.
class ScanFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directory(Out()); }

  std::string Out() const { return dir.File("out"); }
  std::string OutFile(const std::string& name) const { return Out() + "/" + name; }
  // Every name in the output folder, hidden ones too: a temporary file would show here.
  std::vector<std::string> OutEntries() const {
    // The order of a directory listing is unspecified and the names are not sorted, so a
    // comparison with a fixed list is dependable for at most one file, which is as many as the
    // tests here expect.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Out())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }
  std::unique_ptr<ChildProcess> Dozscan(const std::vector<std::string>& args) {
    return std::make_unique<ChildProcess>(DOZSCAN_PROGRAM, args, ChildProcess::ErrorOutput::kPipe);
  }
  std::unique_ptr<fakes::EmulatorProgram> Emulator(std::vector<std::string> options) {
    auto program = std::make_unique<fakes::EmulatorProgram>(DOZ_EMULATOR_PROGRAM, Device(), std::move(options));
    // An expectation and not an assertion, because ASSERT macros return without a value and cannot
    // be used in a function that returns one. After a failed start the test runs on, already
    // marked as failed.
    EXPECT_FALSE(program->Terminal().empty()) << "the emulator did not come up";
    return program;
  }
  std::string Device() const { return dir.File("scanner"); }

  // Declared before config, whose path is taken from it, and destroyed after it.
  fakes::TempDir dir;
  fakes::ScopedConfigHome config{dir.Path() / "config"};
  fakes::ScopedEnv noDevice{"DIRUV_DEVICE", std::nullopt};
};

TEST_F(ScanFaultsTest, AScannerFaultIsAFailedScanThatLeavesTheFileAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> faults;
    std::vector<std::string> window;
    // The line counts follow from the window at 100 dpi, rounded down: 100 mm is 100 / 25.4 * 100
    // = 393.7, so 393 lines, and 2.9 mm is 11.4, so 11. Both messages stand in one string, which
    // also fixes their order and that nothing comes between them.
    const char* said;
  } cases[] = {
      {"paper jam after 100 lines",
       {"--paper-jam-after", "100"},
       {"-y", "100"},
       "dozscan: the scanner stopped after 100 of 393 lines\ndozscan: Current Error : Paper Jam\n"},
      {"hardware failure after 2 of 11 lines",
       {"--hardware-failure-after", "2"},
       {"-y", "2.9"},
       "dozscan: the scanner stopped after 2 of 11 lines\ndozscan: Current Error : Hardware Failure\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one round only: it is destroyed at the end of the loop body, before the next
    // emulator is started under the same device name.
    auto emulator = Emulator(c.faults);
    // Gives the scan a file to lose. The temporary stream closes with the statement, so the text
    // is complete before dozscan starts.
    std::ofstream(OutFile("out.png")) << "what the user had";
    std::vector<std::string> args{"scan", "-d", Device(), "--mode", "gray", "-o", OutFile("out.png")};
    args.insert(args.end(), c.window.begin(), c.window.end());
    auto scan = Dozscan(args);
    EXPECT_EQ(scan->Wait(kHang), 1);
    EXPECT_NE(scan->Errors().find(c.said), std::string::npos) << scan->Errors();
    EXPECT_EQ(fakes::FileContents(OutFile("out.png")), "what the user had");
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"out.png"}) << "no temporary file left";
  }
}

// The emulator keeps silent on inquiry 257 alone. The scan has to carry on and deliver the whole
// image: 20 mm at 100 dpi is 78.7, so 78 pixels each way.
TEST_F(ScanFaultsTest, AnUnansweredErrorStatusCountsAsNoError) {
  auto emulator = Emulator({"--no-answer", "257"});
  auto scan = Dozscan({"scan", "-d", Device(), "--mode", "gray", "-x", "20", "-y", "20", "-o", OutFile("s.png")});
  ASSERT_EQ(scan->Wait(kHang), 0) << scan->Errors();
  const fakes::ReadImage image = fakes::ReadPng(OutFile("s.png"));
  EXPECT_EQ(image.width, 78);
  EXPECT_EQ(image.height, 78);
}

// The row of the missing field is still printed, with nothing after the colon, and the model that
// was answered is shown too. The failure is told by the status and by a message on standard error
// that names the missing fields.
TEST_F(ScanFaultsTest, InfoFailsWhenTheScannerLeavesAFieldUnanswered) {
  struct Case {
    const char* parameter;
    const char* emptyRow;
    const char* missing;
  } cases[] = {
      // The dialog asks nothing more after a failed inquiry.
      {"4", "Firmware Date Code : \n", "dozscan: the scanner did not give its firmware date code and current error\n"},
      {"259", "Current Error : \n", "dozscan: the scanner did not give its current error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    auto emulator = Emulator({"--no-answer", c.parameter});
    auto info = Dozscan({"info", "-d", Device()});
    EXPECT_EQ(info->Wait(kHang), 1) << info->Errors();
    EXPECT_NE(info->Output().find("Scanner Model : 9195A\n"), std::string::npos) << info->Output();
    EXPECT_NE(info->Output().find(c.emptyRow), std::string::npos) << info->Output();
    EXPECT_NE(info->Errors().find(c.missing), std::string::npos) << info->Errors();
  }
}

TEST_F(ScanFaultsTest, ASilentScannerIsAFailedScanWithTheStepItFailedAt) {
  struct Case {
    const char* name;
    // The array owns the fakes, so both exist for the whole test. The loop has to take each case
    // by reference, since a unique_ptr cannot be copied.
    std::unique_ptr<fakes::PtyScanner> scanner;
    const char* said;
    const char* notSaid;
  } cases[] = {
      {"never answers", fakes::PtyScanner::NeverAnswers(), "DODE DOZ300u: Scanner is Not Ready\n", "Current Error"},
      {"falls silent after 5 lines", fakes::PtyScanner::FallsSilentAfterLines(5),
       "dozscan: the scanner stopped after 5 of 78 lines\n", "Current Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto scan = Dozscan({"scan", "-d", c.scanner->Path(), "-x", "20", "-y", "20", "-o", OutFile("s.png")});
    EXPECT_EQ(scan->Wait(kHang), 1);
    EXPECT_NE(scan->Errors().find(c.said), std::string::npos) << scan->Errors();
    // A scanner that reports a fault gets a "Current Error" line, as in the paper jam test. One
    // that no longer answers cannot name its error, so the line has to be missing.
    EXPECT_EQ(scan->Errors().find(c.notSaid), std::string::npos) << "a silent scanner says nothing:\n"
                                                                 << scan->Errors();
    EXPECT_TRUE(OutEntries().empty());
  }
}

// A slow scanner with short lines: the terminal holds many of them when the stop comes.
TEST_F(ScanFaultsTest, EachStopSignalStopsAScanAndTheNextScanSucceeds) {
  auto emulator = Emulator({"--line-delay-ms", "20"});
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto stopped = Dozscan({"scan", "-p", "-d", Device(), "--mode", "gray", "-x", "20", "-o", OutFile("s.png")});
    // The progress text shows that lines are arriving, so the signal hits a scan under way and not
    // the program's start. At 20 ms a line, even 100 lines take two seconds, which leaves time for
    // the signal to land.
    ASSERT_TRUE(stopped->AwaitErrorText("Progress: ", kHang)) << stopped->Errors();
    stopped->Signal(signal);
    EXPECT_EQ(stopped->Wait(kHang), 1);
    EXPECT_NE(stopped->Errors().find("DODE DOZ300u Scanner Driver: Scan Stopped.\n"), std::string::npos)
        << stopped->Errors();
    EXPECT_NE(stopped->Errors().find("dozscan: the scan was stopped after "), std::string::npos);
    EXPECT_TRUE(OutEntries().empty()) << "no file and no temporary file";

    // Uses the same emulator that the stopped scan was reading from, so lines left over from it
    // would spoil this image or its size. 10 mm at 100 dpi gives 39 lines.
    auto next = Dozscan({"scan", "-d", Device(), "--mode", "gray", "-x", "20", "-y", "10", "-o", OutFile("n.png")});
    ASSERT_EQ(next->Wait(kHang), 0) << next->Errors();
    const fakes::ReadImage image = fakes::ReadPng(OutFile("n.png"));
    EXPECT_EQ(image.width, 78);
    EXPECT_EQ(image.height, 39);
    // The next round expects an empty output folder after its stop, so this file has to go first.
    std::filesystem::remove(OutFile("n.png"));
  }
}

TEST_F(ScanFaultsTest, AStopEndsAWaitOnAScannerThatNeverAnswers) {
  auto scanner = fakes::PtyScanner::NeverAnswers();
  auto scan = Dozscan({"scan", "-d", scanner->Path(), "-o", OutFile("s.png")});
  // Once a byte has arrived, dozscan has opened the terminal and sent its first question. A signal
  // sent earlier could end it before it was ready to handle one, and would test the start instead
  // of the wait.
  ASSERT_TRUE(scanner->AwaitBytesReceivedBeyond(0, kHang)) << "waiting for the first answer";
  scan->Signal(SIGTERM);
  EXPECT_EQ(scan->Wait(kHang), 1);
  EXPECT_NE(scan->Errors().find("Scan Stopped.\n"), std::string::npos) << scan->Errors();
  // Without a signal the same silent scanner gives "Scanner is Not Ready", so this tells the stop
  // apart from an ordinary failure.
  EXPECT_EQ(scan->Errors().find("Not Ready"), std::string::npos) << "what fails after a stop is not reported";
  EXPECT_TRUE(OutEntries().empty());

  // A scanner of its own: what the stopped scan said as it left would count as info's question.
  auto silent = fakes::PtyScanner::NeverAnswers();
  auto info = Dozscan({"info", "-d", silent->Path()});
  ASSERT_TRUE(silent->AwaitBytesReceivedBeyond(0, kHang)) << "waiting for the first answer";
  info->Signal(SIGTERM);
  EXPECT_EQ(info->Wait(kHang), 1);
  EXPECT_NE(info->Errors().find("dozscan: stopped before the scanner had answered everything\n"), std::string::npos)
      << info->Errors();
  EXPECT_EQ(info->Errors().find("did not answer"), std::string::npos) << "the stop, not the scanner, ended it";
}

TEST_F(ScanFaultsTest, AStopEndsTheListingOfAScannerThatNeverAnswersAndGivesBackItsMode) {
  auto scanner = fakes::PtyScanner::NeverAnswers();
  // The test holds the terminal open itself, to set its mode beforehand and read it afterwards.
  // O_NOCTTY keeps it from becoming the test's controlling terminal.
  const int line = open(scanner->Path().c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(line, 0);
  termios before{};
  ASSERT_EQ(tcgetattr(line, &before), 0);
  // Raw mode clears these flags. Setting them first makes sure there is something to give back; on
  // a terminal that was raw already, the comparison at the end would hold even if nothing had been
  // restored.
  before.c_lflag |= ICANON | ECHO | ISIG;  // a line in its cooked mode, as a terminal named by mistake
  before.c_iflag |= ICRNL;
  ASSERT_EQ(tcsetattr(line, TCSANOW, &before), 0);
  auto list = Dozscan({"-L", "-d", scanner->Path()});
  ASSERT_TRUE(scanner->AwaitBytesReceivedBeyond(0, kHang)) << "waiting for the first answer";
  list->Signal(SIGINT);
  EXPECT_EQ(list->Wait(kHang), 1) << "ended by the stop, not by the signal";
  EXPECT_NE(list->Errors().find("dozscan: the listing was stopped\n"), std::string::npos) << list->Errors();
  termios after{};
  // Read only after Wait has returned, since dozscan may restore the mode as late as its exit.
  ASSERT_EQ(tcgetattr(line, &after), 0);
  close(line);
  EXPECT_EQ(after.c_lflag, before.c_lflag) << "the terminal is not left raw";
  EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(ScanFaultsTest, ASecondSignalEndsAtOnceAndLeavesNoTemporaryFile) {
  auto emulator = Emulator({"--line-delay-ms", "20"});
  auto scan = Dozscan({"scan", "-p", "-d", Device(), "--mode", "gray", "-x", "20", "-o", OutFile("s.png")});
  ASSERT_TRUE(scan->AwaitErrorText("Progress: ", kHang)) << scan->Errors();
  ASSERT_EQ(OutEntries().size(), 1u) << "the image is being written under a temporary name";
  // Held while both signals are sent, so that the second surely comes while the first is handled.
  scan->Signal(SIGSTOP);
  scan->Signal(SIGINT);
  scan->Signal(SIGTERM);
  scan->Signal(SIGCONT);
  const int status = scan->Wait(kHang);
  // Which of two pending signals is handled first is not for the test to decide, so 130 (128 + 2)
  // and 143 (128 + 15) both count. A status of 1 would mean the orderly stop that a single signal
  // brings.
  EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status << "\n" << scan->Errors();
  EXPECT_TRUE(OutEntries().empty());
}

}  // namespace
