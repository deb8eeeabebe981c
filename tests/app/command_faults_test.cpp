// dozscan under faults around it (a pipe nobody reads, a settings lock somebody holds, a scanner
// that stalls or holds an error, a file it must not replace), seen as a user sees it: the programs
// run with the scanner behind a real pseudo-terminal. Every wait has an end, the first stop signal
// ends it, and every failure says what it kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/files/file_lock.h"
#include "tests/fakes/child_process.h"
#include "tests/fakes/emulator_program.h"
#include "tests/fakes/file_contents.h"
#include "tests/fakes/image_reader.h"
#include "tests/fakes/pty_scanner.h"
#include "tests/fakes/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using fakes::ChildProcess;

// A wait that only a hang exceeds.
constexpr auto kHang = 120s;

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  // The search resumes one character after each match, so overlapping matches count too: "aa"
  // occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits until the file holds `text` `times` times; false when it did not come in time.
bool AwaitFileText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout, int times = 1) {
  // Measured on the steady clock, so that setting the system time cannot shorten or stretch the
  // wait.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // Reads the whole file anew on each round and counts from its start. A caller that reuses one
  // transcript for several runs must therefore ask for a total, not for one more match.
  while (Occurrences(fakes::FileContents(path), text) < times) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Keeps everything below one temporary directory: the settings in config, the scanner's path, the
// emulator's transcript, and in out the image files. As nothing else belongs in out, OutEntries
// shows both what a program kept and what it left lying about.
class CommandFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are set in this process before a program starts, so that the children take
    // their settings from the temporary directory and no device comes in from the developer's
    // shell.
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    unsetenv("DIRUV_DEVICE");
    std::filesystem::create_directory(Out());
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  std::string Out() const { return dir.File("out"); }
  std::string OutFile(const std::string& name) const { return Out() + "/" + name; }
  std::vector<std::string> OutEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Out())) {
      names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives no particular order, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Returns while the program is still running, so that a test can signal it or look at files in
  // the meantime; Wait then delivers the exit status.
  std::unique_ptr<ChildProcess> Dozscan(const std::vector<std::string>& args,
                                        ChildProcess::ErrorOutput errors = ChildProcess::ErrorOutput::kPipe) {
    return std::make_unique<ChildProcess>(DOZSCAN_PROGRAM, args, errors);
  }
  // The software scanner behind a pseudo-terminal, writing its transcript.
  std::unique_ptr<fakes::EmulatorProgram> Emulator(std::vector<std::string> options = {}) {
    // The transcript is added to whatever options a test gives, because its text is how the tests
    // learn which commands reached the scanner.
    options.insert(options.end(), {"--transcript", Transcript()});
    auto program = std::make_unique<fakes::EmulatorProgram>(DOZ_EMULATOR_PROGRAM, Device(), std::move(options));
    // EXPECT and not ASSERT, since the fatal form can be used only in functions that return void.
    EXPECT_FALSE(program->Terminal().empty()) << "the emulator did not come up";
    return program;
  }
  std::string Device() const { return dir.File("scanner"); }
  std::string SettingsLock() const { return dir.File("config") + "/dozscan/settings.json.lock"; }
  std::string Transcript() const { return dir.File("transcript.txt"); }
  // The 10 mm square is the source of the number 39 in these tests: at the default 100 dpi, 10 /
  // 25.4 * 100 is 39.37, which comes out as 39 pixels and 39 lines.
  std::vector<std::string> SmallScan(const std::string& output) const {
    return {"scan", "-d", Device(), "-x", "10", "-y", "10", "-o", output};
  }

  fakes::TempDir dir;
};

TEST_F(CommandFaultsTest, ANamedPipeWithoutAReaderFailsNamingIt) {
  auto emulator = Emulator();
  // An ordinary open of a named pipe for writing blocks until somebody opens it for reading.
  // Nobody does so here, so the program needs a limit of its own to get as far as the message.
  ASSERT_EQ(mkfifo(OutFile("f.png").c_str(), 0600), 0);
  auto scan = Dozscan(SmallScan(OutFile("f.png")));
  EXPECT_EQ(scan->Wait(kHang), 1);
  EXPECT_NE(scan->Errors().find("cannot write " + OutFile("f.png") + ": nothing reads this named pipe"),
            std::string::npos)
      << scan->Errors();
  // The pipe is still there, with no temporary file beside it.
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"f.png"});
}

TEST_F(CommandFaultsTest, EachStopSignalEndsTheWaitForAPipesReader) {
  auto emulator = Emulator();
  ASSERT_EQ(mkfifo(OutFile("f.png").c_str(), 0600), 0);
  // One emulator serves all three rounds and its transcript keeps growing, so round n has to wait
  // for the nth start command. Waiting for a single one would let the second round send its signal
  // on the strength of the first scan.
  int scans = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto scan = Dozscan(SmallScan(OutFile("f.png")));
    // The file is opened once the scanner was told to start.
    ASSERT_TRUE(AwaitFileText(Transcript(), "f0S", kHang, ++scans)) << fakes::FileContents(Transcript());
    scan->Signal(signal);
    EXPECT_EQ(scan->Wait(kHang), 1) << "ended by the stop, not by the signal";
    EXPECT_NE(scan->Errors().find("Scan Stopped.\n"), std::string::npos) << scan->Errors();
    EXPECT_EQ(scan->Errors().find("nothing reads"), std::string::npos) << "the stop, not the wait's end";
  }
}

TEST_F(CommandFaultsTest, AReadOnlyFileIsNotReplaced) {
  auto emulator = Emulator();
  // The unnamed stream is closed at the end of this statement, so the content is on disk before
  // the mode changes and the scan starts.
  std::ofstream(OutFile("x.png")) << "kept";
  // The mode alone does not protect the file from being replaced: renaming another file over it
  // needs write permission on the directory, not on the file. The refusal has to come from the
  // program.
  ASSERT_EQ(chmod(OutFile("x.png").c_str(), 0444), 0);
  auto scan = Dozscan(SmallScan(OutFile("x.png")));
  EXPECT_EQ(scan->Wait(kHang), 1);
  EXPECT_NE(scan->Errors().find("dozscan: " + OutFile("x.png") + " is read-only; remove it or choose another name\n"),
            std::string::npos)
      << scan->Errors();
  EXPECT_EQ(fakes::FileContents(OutFile("x.png")), "kept");
  EXPECT_EQ(OutEntries(), std::vector<std::string>{"x.png"});
}

// Another run that holds the settings lock and does not go on (stopped, hung): this process holds it.
TEST_F(CommandFaultsTest, AHeldSettingsLockIsWaitedForTenSecondsThenNamesItsHolder) {
  auto emulator = Emulator();
  // A first scan stores the scanner's setup, so the second has only its configuration to store.
  ASSERT_EQ(Dozscan(SmallScan(OutFile("first.png")))->Wait(kHang), 0);
  // Taken only after the first scan has finished, since that one needs the lock itself; its run
  // has also created the directory the lock file lies in. The lock stays held until the test ends.
  host::FileLock held(SettingsLock());
  std::vector<std::string> args = SmallScan(OutFile("s.png"));
  // Gray differs from the mode of the first scan, so this run has a changed configuration to
  // store.
  args.insert(args.end(), {"--mode", "gray"});
  auto scan = Dozscan(args);
  // Failing to save the settings does not fail the scan: the image is complete, the status stays 0
  // and the trouble is only reported.
  EXPECT_EQ(scan->Wait(kHang), 0) << "the image was written: " << scan->Errors();
  EXPECT_EQ(fakes::ReadPng(OutFile("s.png")).width, 39);
  EXPECT_EQ(Occurrences(scan->Errors(), "settings not saved"), 1) << scan->Errors();
  // The holder is this test process, so its own process number must appear in both messages, the
  // one at the start of the wait and the one at its end.
  const std::string holder = "process " + std::to_string(getpid());
  EXPECT_NE(scan->Errors().find("dozscan: waiting for " + holder + ", which holds the lock " + SettingsLock()),
            std::string::npos)
      << scan->Errors();
  EXPECT_NE(scan->Errors().find("dozscan: settings not saved: " + holder + " has held the lock " + SettingsLock() +
                                " for more than 10 s"),
            std::string::npos)
      << scan->Errors();
}

TEST_F(CommandFaultsTest, AStopEndsTheWaitForTheSettingsLock) {
  // No run has created the settings directory yet, and the lock file needs it.
  std::filesystem::create_directories(dir.File("config") + "/dozscan");
  host::FileLock held(SettingsLock());
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    auto save = Dozscan({"preset", "save", "gray", "--mode", "gray"}, ChildProcess::ErrorOutput::kTerminal);
    // The signal may go out only when the program is known to be waiting. Sent earlier, it could
    // arrive before the program handles signals and end it outright, which would not give status
    // 1.
    ASSERT_TRUE(save->AwaitErrorText("waiting for process", kHang)) << save->Errors();
    save->Signal(signal);
    EXPECT_EQ(save->Wait(kHang), 1) << "ended by the stop, not by the signal";
    EXPECT_NE(
        save->Errors().find("settings not saved: stopped while process " + std::to_string(getpid()) + " held the lock"),
        std::string::npos)
        << save->Errors();
  }
}

// The files of --batch are kept as each page is done, whatever fails after them, and the message
// names them; a document keeps nothing without --keep-partial.
TEST_F(CommandFaultsTest, AFailedPageKeepsTheBatchFilesBeforeItAndNamesThem) {
  // output holds the options that choose the destination, kept the files that must remain after
  // the failure, and said the end of the message that names them.
  struct Case {
    std::vector<std::string> output;
    std::vector<std::string> kept;
    std::string said;
  } cases[] = {
      {{"--batch=" + OutFile("p%d.png")}, {"p1.png"}, "; kept " + OutFile("p1.png") + "\n"},
      {{"--batch=" + OutFile("p%d.png"), "--batch-start", "7", "--batch-increment", "2"},
       {"p7.png"},
       "; kept " + OutFile("p7.png") + "\n"},
      {{"-o", OutFile("doc.tif")}, {}, "; nothing was written (--keep-partial keeps the pages before it)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.front());
    // Each case compares the complete content of the directory, so files from the case before have
    // to go.
    std::filesystem::remove_all(Out());
    std::filesystem::create_directory(Out());
    // Page 1 takes 39 lines, so the scanner falls silent 10 lines into page 2.
    auto scanner = fakes::PtyScanner::FallsSilentAfterLines(49);
    std::vector<std::string> args = {"scan", "-d", scanner->Path(), "--mode", "gray", "-x", "10",
                                     "-y",   "10", "--batch-count", "3"};
    args.insert(args.end(), c.output.begin(), c.output.end());
    auto scan = Dozscan(args);
    EXPECT_EQ(scan->Wait(kHang), 1);
    EXPECT_NE(scan->Errors().find("dozscan: page 2 was not scanned: "), std::string::npos) << scan->Errors();
    EXPECT_NE(scan->Errors().find(c.said), std::string::npos) << scan->Errors();
    // The list also rules out a started second page: with start 7 and increment 2 that would be
    // p9.png.
    EXPECT_EQ(OutEntries(), c.kept);
    // The kept page must be whole, with its 39 lines and not the 10 that came of the page after
    // it.
    for (const std::string& name : c.kept) EXPECT_EQ(fakes::ReadPng(OutFile(name)).height, 39);
  }
}

TEST_F(CommandFaultsTest, VersionAndATerminalAsStandardOutput) {
  // The first element spells out its type because the loop deduces the element type from it; the
  // bare braces after it could not supply one.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-V"}, {"--version"}, {"scan", "--version"}, {"scan", "-V"}, {"info", "-V"}}) {
    SCOPED_TRACE(args.back());
    auto version = Dozscan(args);
    EXPECT_EQ(version->Wait(kHang), 0) << version->Errors();
    EXPECT_EQ(version->Output().rfind("dozscan ", 0), 0u) << version->Output();
  }
  auto emulator = Emulator();
  auto scan =
      Dozscan({"scan", "-d", Device(), "-x", "10", "-y", "10", "-o", "-"}, ChildProcess::ErrorOutput::kTerminalForBoth);
  EXPECT_EQ(scan->Wait(kHang), 1);
  EXPECT_NE(scan->Errors().find("dozscan: standard output is a terminal; redirect it or use -o FILE"),
            std::string::npos)
      << scan->Errors();
  // Standard output and errors share the terminal here, so image data would turn up in this text.
  // A PNG file carries the letters PNG in its signature.
  EXPECT_EQ(scan->Errors().find("PNG"), std::string::npos) << "no image on the terminal";
  EXPECT_EQ(fakes::FileContents(Transcript()).find("f0S"), std::string::npos) << "nothing was scanned";
}

TEST_F(CommandFaultsTest, AnErrorTheScannerHoldsIsNamedBeforeTheScanAndNotCleared) {
  auto emulator = Emulator({"--current-error", "paper-jam"});
  auto scan = Dozscan(SmallScan(OutFile("s.png")));
  EXPECT_EQ(scan->Wait(kHang), 1);
  // The complete text is compared, so a second message from the driver or a progress line would
  // fail the test as well.
  EXPECT_EQ(scan->Errors(),
            "dozscan: the scanner reports Paper Jam; clear it with dozscan info --clear-error or on the scanner\n");
  EXPECT_TRUE(OutEntries().empty());
  const std::string transcript = fakes::FileContents(Transcript());
  EXPECT_EQ(transcript.find("oE"), std::string::npos) << "not cleared behind the user's back:\n" << transcript;
  EXPECT_EQ(transcript.find("f0S"), std::string::npos) << "no scan started";

  // A separate run asks the same scanner again and still finds the error, which shows that the
  // refused scan left it in place. Reporting an error is what info is for, so its status is 0.
  auto info = Dozscan({"info", "-d", Device()});
  EXPECT_EQ(info->Wait(kHang), 0) << info->Errors();
  EXPECT_NE(info->Output().find("Current Error : Paper Jam\n"), std::string::npos) << info->Output();
}

TEST_F(CommandFaultsTest, ADeviceThatCannotBeOpenedIsNamedWithTheReasonOnce) {
  // Two different failures to open: a path that does not exist, and one that exists but is a
  // directory.
  struct Case {
    std::vector<std::string> args;
    std::string reason;
  } cases[] = {
      {{"scan", "-A", "-d", dir.File("missing")}, dir.File("missing") + ": No such file or directory"},
      {{"info", "-d", Out()}, Out() + ": Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    auto run = Dozscan(c.args);
    EXPECT_EQ(run->Wait(kHang), 1);
    EXPECT_NE(run->Errors().find("dozscan: " + c.reason + "\n"), std::string::npos) << run->Errors();
    // The driver may give its own message once or not at all; a repeat would mean that the failed
    // open was reported again.
    EXPECT_LE(Occurrences(run->Errors(), "DODE DOZ300u"), 1) << run->Errors();
    // Nothing was opened, so blaming a silent scanner would send the user after the wrong cause.
    EXPECT_EQ(run->Errors().find("did not answer"), std::string::npos) << run->Errors();
    EXPECT_EQ(run->Output(), "") << "no rows the scanner did not fill";
  }
}

TEST_F(CommandFaultsTest, TheListingStopsLikeAScan) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // A scanner of its own each time: what the listing before says as it leaves (the scanner's
    // reset) would otherwise count as this one's first command.
    auto scanner = fakes::PtyScanner::NeverAnswers();
    // The starting count is taken before the program runs, so a higher one means that its first
    // command has arrived. As this scanner never replies, the listing is then still waiting when
    // the signal comes.
    const long before = scanner->BytesReceived();
    auto list = Dozscan({"scan", "-A", "-d", scanner->Path()});
    // The first command is out: the listing waits for its answer.
    const auto deadline = std::chrono::steady_clock::now() + kHang;
    while (scanner->BytesReceived() == before && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    list->Signal(signal);
    EXPECT_EQ(list->Wait(kHang), 1) << "ended by the stop, not by the signal";
    EXPECT_NE(list->Errors().find("dozscan: stopped before the scanner had given its ranges\n"), std::string::npos)
        << list->Errors();
  }
}

TEST_F(CommandFaultsTest, TheListingSaysWhatAScanSendsAndConfigNotesANarrowedValue) {
  auto emulator = Emulator({"--brightness-range", "-50,50"});
  // -100 lies within the tool's own -127..127 and is no usage error, but it is outside the -50..50
  // this scanner reports. The listing shows the value unchanged beside the range, while contrast,
  // which is in range, gets no remark.
  auto list = Dozscan({"scan", "-A", "-d", Device(), "--brightness", "-100", "--contrast", "20"});
  EXPECT_EQ(list->Wait(kHang), 0) << list->Errors();
  EXPECT_NE(list->Output().find(
                "  --brightness -50..50 [-100] (default 0; outside the scanner's range; a scan sends -100 as it is)\n"),
            std::string::npos)
      << list->Output();
  EXPECT_NE(list->Output().find("  --contrast -127..127 [20] (default 0)\n"), std::string::npos) << list->Output();

  // 5000 dpi is likewise a legal argument, since the tool takes up to 32767, so this gives a note
  // and status 0.
  auto config = Dozscan({"config", "--resolution", "5000"});
  EXPECT_EQ(config->Wait(kHang), 0);
  // The 64 digits and a newline: the note goes to the error output, so a script that captures the
  // string gets nothing else.
  EXPECT_EQ(config->Output().size(), 65u);
  EXPECT_NE(config->Errors().find("dozscan: note: resolution 5000 dpi is outside the range the driver starts from "
                                  "(38..300 dpi); a scan narrows it to the range the scanner reports\n"),
            std::string::npos)
      << config->Errors();
}

// Replies that do not end as replies do: the driver reads them as it always has, and dozscan makes
// nothing of what they gave, within the 15 s a silent scanner is given, naming the question.
TEST_F(CommandFaultsTest, AReplyThatNeverEndsOrStopsHalfWayIsRefusedNamingTheQuestion) {
  // replies maps the text of a question to what the scanner answers. A reply with a time keeps
  // sending digits at that interval; one without it ends after the bytes given. A digit every 200
  // ms never leaves 10 s of silence, so a limit on silence alone would not end that read, and the
  // reply as a whole needs one.
  struct Case {
    const char* name;
    std::map<std::string, fakes::ScriptedReply> replies;
    std::vector<std::string> args;
    std::string said;
  } cases[] = {
      {"a digit every 200 ms after the resolution range's marker",
       {{"*s10323H", {"\x1b*s10323d", 200ms}}},
       {"scan"},
       "dozscan: the scanner's answer to the resolution range did not end; not scanning\n"},
      {"the same, listed",
       {{"*s10323H", {"\x1b*s10323d", 200ms}}},
       {"scan", "-A"},
       "dozscan: the scanner's answer to the resolution range did not end; its ranges are unknown\n"},
      {"an error status that stops after its marker",
       {{"*s257E", {"\x1b*s257d"}}},
       {"scan"},
       "dozscan: the scanner's answer to the error status stopped half-way (nothing more for 10 s); "},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case: a scan that fails must leave the earlier file as it was.
    std::ofstream(OutFile("s.png")) << "what the user had";
    auto scanner = fakes::PtyScanner::WithReplies(c.replies);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-d", scanner->Path(), "-x", "10", "-y", "10"});
    // Only the plain scans have a single argument so far and get an output file; the listing with
    // -A writes none.
    if (c.args.size() == 1) args.insert(args.end(), {"-o", OutFile("s.png")});
    // The clock starts before the program does, so its start-up counts towards the 15 s too.
    const auto start = std::chrono::steady_clock::now();
    auto scan = Dozscan(args);
    EXPECT_EQ(scan->Wait(kHang), 1) << scan->Errors();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_NE(scan->Errors().find(c.said), std::string::npos) << scan->Errors();
    EXPECT_EQ(scan->Output(), "") << "no listing of ranges made of such replies";
    EXPECT_EQ(fakes::FileContents(OutFile("s.png")), "what the user had");
    EXPECT_EQ(OutEntries(), std::vector<std::string>{"s.png"});
    // Not a speed goal: the promise a user is given for a scanner that stops answering.
    EXPECT_LT(took, 15s) << c.name;
  }
}

// The host reads an optional minus sign and digits: a blank before the number makes no number,
// so the driver keeps its own bound instead of the one behind the blank.
TEST_F(CommandFaultsTest, ARangeWithABlankOrPlusBeforeItsNumberKeepsTheDriversBound) {
  auto scanner =
      fakes::PtyScanner::WithReplies({{"*s10323H", {"\x1b*s10323d 150H"}}, {"*s10317L", {"\x1b*s10317d+3L"}}});
  auto list = Dozscan({"scan", "-A", "-d", scanner->Path()});
  EXPECT_EQ(list->Wait(kHang), 0) << list->Errors();
  // 300 is the upper bound the driver starts from, and -127 below is its lower bound for
  // brightness. If the blank or the plus sign were skipped, 150 and 3 would show up in these
  // lines.
  EXPECT_NE(list->Output().find("  --resolution 12..300 dpi "), std::string::npos) << list->Output();
  EXPECT_NE(list->Output().find("  --brightness -127..127 "), std::string::npos) << list->Output();
}

TEST_F(CommandFaultsTest, ALineSlowerThanTheReadTimeoutIsNamedAsTheStepThatStalled) {
  // One second more than the 10 s the driver waits for a line, so the first line is already too
  // late and the count stands at 0 of 39.
  auto emulator = Emulator({"--line-delay-ms", "11000"});
  auto scan = Dozscan(SmallScan(OutFile("s.png")));
  EXPECT_EQ(scan->Wait(kHang), 1);
  EXPECT_NE(scan->Errors().find("dozscan: the scanner stopped after 0 of 39 lines\n"
                                "dozscan: line 1 did not come within 10 s\n"),
            std::string::npos)
      << scan->Errors();
  // A scan without a single line leaves neither an image nor a temporary file.
  EXPECT_TRUE(OutEntries().empty());
}

TEST_F(CommandFaultsTest, ADamagedPresetScansNothing) {
  auto emulator = Emulator();
  // The settings file is written by hand, before any run has made its directory.
  std::filesystem::create_directories(dir.File("config") + "/dozscan");
  // The set's ten characters begin with the right signature and revision, so its length is the
  // fault to be named. The stream is closed at the end of the statement, before the scan reads the
  // file.
  std::ofstream(dir.File("config") + "/dozscan/settings.json")
      << R"({"version": 1, "parameterSets": {"gray A4": "0030640000"}})";
  std::vector<std::string> args = SmallScan(OutFile("s.png"));
  args.insert(args.end(), {"--preset", "gray A4"});
  auto scan = Dozscan(args);
  // A damaged set counts as a usage error, hence 2, where the faults of devices and files in these
  // tests give 1.
  EXPECT_EQ(scan->Wait(kHang), 2);
  EXPECT_NE(scan->Errors().find("dozscan: the parameter set \"gray A4\" is damaged (10 characters instead of 64)"),
            std::string::npos)
      << scan->Errors();
  EXPECT_TRUE(OutEntries().empty());
  EXPECT_EQ(fakes::FileContents(Transcript()).find("f0S"), std::string::npos)
      << "nothing was scanned with the defaults";
}

}  // namespace
