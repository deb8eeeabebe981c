/*
 * Tests the hardware information dialog, which receives a request with a model name and a show
 * flag through a far address. With a name and no flag it only saves the setup record. Otherwise it
 * opens the channel, asks for model, date code and current error in that order, and saves at OK. A
 * test fills the request with Ask, plays its steps through RunSetup, then looks at the texts, the
 * boxes and the records written to the host.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/settings_dialog_fixture.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"
#include "win16/user/window_manager.h"

namespace {

using driver::kClearErrorButton;
using driver::kCurrentErrorText;
using driver::kDateCodeText;
using driver::kModelText;
using driver::SetupRequest;
using fakes::Steps;
using fakes::Text;
using win16::Answer;
using win16::Click;
using win16::Expect;

// Owns the request and its selector. Every run passes the same memory, so Ask has to come before
// each RunSetup that needs new contents.
class SetupDialogTest : public fakes::DialogTest {
 protected:
  void SetUp() override {
    fakes::DialogTest::SetUp();
    // The segment is registered once with the size of the request, and an address that leaves no
    // room for the whole struct does not resolve.
    std::memset(&request, 0, sizeof request);
    requestSelector = win16::RegisterSegment(&request, sizeof request);
    ASSERT_NE(requestSelector, 0);
  }

  // Clears the whole request first, so nothing the driver filled in on an earlier run remains. The
  // copy is cut at the size of the field, and a name that fills the field gets no terminating
  // zero.
  void Ask(const char* modelName, WORD showDialog) {
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.modelName, modelName, std::min(std::strlen(modelName), sizeof request.modelName));
    request.showDialog = showDialog;
  }

  FARADDR RequestAddress() const { return win16::FarAddressOf(requestSelector, &request); }

  INT16 RunSetup(Steps steps) { return RunSetupAt(RequestAddress(), std::move(steps)); }
  // Takes the address separately, so that a test can pass one that does not resolve.
  INT16 RunSetupAt(FARADDR address, Steps steps) {
    return Run(driver::kHardwareInfoDialogId, &SCANNERSETUPDLGPROC, static_cast<LPARAM>(address), std::move(steps));
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : win16::MessageBoxLog()) texts.push_back(box.text);
    return texts;
  }
  // Each record as "name = value", in the order written. An empty list means that nothing was
  // saved.
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const auto& call : host->CallsOf("HOSTWRITESETUP")) writes.push_back(call.texts[0] + " = " + call.texts[1]);
    return writes;
  }

  SetupRequest request{};
  WORD requestSelector = 0;
};

// The dialog procedure runs and ends with 0 without the window ever being shown. The record is
// still written, and the device sees no call at all.
TEST_F(SetupDialogTest, ANamedRequestWithoutDialogOnlyLoadsAndSavesTheRecord) {
  Ask("DODE DOZ300u", 0);
  EXPECT_EQ(RunSetup({}), 0);
  EXPECT_FALSE(win16::DialogLog().back().shown);
  EXPECT_EQ(Writes(), std::vector<std::string>{"DODE DOZ300u = 00300000000000"});
  EXPECT_TRUE(device->calls.empty()) << "the scanner is not touched";
}

TEST_F(SetupDialogTest, ShowsModelDateCodeAndErrorAndSavesAtOk) {
  Ask("", 0);  // without a name the dialog shows, whatever showDialog says
  scanner.model = "9195A DOZ300U";
  // Only the first four digits count: 3215 gives 1992 and week 15, and the trailing 99 is ignored.
  scanner.dateCode = "321599";
  const INT16 result = RunSetup({Expect([&] {
                                   EXPECT_EQ(Text(kModelText), "9195A DOZ300U");
                                   EXPECT_EQ(Text(kDateCodeText), "1992, Week #15");
                                   EXPECT_EQ(Text(kCurrentErrorText), "None");
                                   EXPECT_NE(driver::State().channel.handle, 0);
                                 }),
                                 Click(IDOK)});
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(win16::DialogLog().back().shown);
  // The request went in without a name, so this text was written into the caller's memory by the
  // driver.
  EXPECT_STREQ(request.modelName, "DODE DOZ300u") << "the host learns the name the driver filled in";
  EXPECT_EQ(Writes(), std::vector<std::string>{"DODE DOZ300u = 02000000000000"});
  EXPECT_EQ(driver::State().channel.handle, 0) << "OK closes the channel";
  const auto decorate = host->CallsOf("HOSTDECORATEDLG");
  ASSERT_EQ(decorate.size(), 1u);
  EXPECT_EQ(decorate[0].args[1], instance);
  EXPECT_EQ(decorate[0].args[2], 4);
  EXPECT_TRUE(host->CallsOf("HOSTRELEASEDLG").empty());
}

TEST_F(SetupDialogTest, TheCurrentErrorIsDecodedFromTheScannersReply) {
  struct Case {
    const char* reply;
    const char* shown;
  };
  // The first three replies share seven leading characters and differ only after them. "4E" and
  // "1234E" have the same ending yet show different errors, so the last digit alone does not
  // decide. The fourth reply is six characters long and must give the unknown text, including its
  // two trailing spaces.
  const Case cases[] = {
      {"\x1b*s259d4E", "Command Error"},
      {"\x1b*s259d12E", "Hardware Failure"},
      {"\x1b*s259d1234E", "Paper Jam"},
      {"\x1b*s25E", "Unknown Error  "},  // shorter than the decoding position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    scanner.currentError = c.reply;
    Ask("DODE DOZ300u", 1);
    RunSetup({Expect([&] { EXPECT_EQ(Text(kCurrentErrorText), c.shown); }), Click(IDOK)});
  }
}

TEST_F(SetupDialogTest, ClearErrorClearsAndShowsTheErrorAgain) {
  Ask("DODE DOZ300u", 1);
  scanner.currentError = "\x1b*s259d1234E";
  RunSetup({Expect([&] {
              EXPECT_EQ(Text(kCurrentErrorText), "Paper Jam");
              ClearCommands();
              // The reply is exchanged before the click, so the "None" below can only come from a
              // new inquiry after the clear command.
              scanner.currentError = "\x1b*s259dN";
            }),
            Click(kClearErrorButton), Expect([&] {
              EXPECT_EQ(Commands(), (std::vector<std::string>{"*oE", "*s259E"}));
              EXPECT_EQ(Text(kCurrentErrorText), "None");
              EXPECT_EQ(host->CallsOf("HOSTDECORATEDLG").size(), 2u) << "once per display of the error";
            }),
            Click(IDOK)});
}

// Neither way out ends the dialog, sends a command or saves. Only the OK at the end writes the
// record, and it does so once.
TEST_F(SetupDialogTest, EscapeAndCloseLeaveTheDialogOpen) {
  Ask("DODE DOZ300u", 1);
  RunSetup({Expect([&] { ClearCommands(); }), win16::Escape(), win16::Close(), Expect([&] {
              EXPECT_NE(fakes::Dialog(), 0);
              EXPECT_TRUE(Commands().empty());
              EXPECT_TRUE(Writes().empty());
            }),
            Click(IDOK)});
  EXPECT_EQ(Writes().size(), 1u);
}

// The inquiries stop at the first failure: one box appears, the fields already read stay filled
// and the later ones stay empty. With an unanswered date code, for example, the model shows while
// date code and error are blank.
TEST_F(SetupDialogTest, FailuresAreReportedAndTheDialogStaysOpenForOk) {
  struct Case {
    const char* name;
    // A plain function pointer, so the cases capture nothing and get the scanner's answers and the
    // device as arguments.
    void (*arrange)(fakes::ScannerAnswers&, fakes::ScriptedDevice&);
    std::vector<std::string> boxes;
    const char* model;
    const char* dateCode;
  };
  const Case cases[] = {
      {"device missing",
       [](fakes::ScannerAnswers&, fakes::ScriptedDevice&) { win16::MapDeviceToNothing("_DIRUV"); },
       {"Error opening the scanner device."},
       "",
       ""},
      {"model inquiry refused",
       [](fakes::ScannerAnswers&, fakes::ScriptedDevice& d) { d.Fail(fakes::DeviceCallKind::Write); },
       {"Error performing Inquire command."},
       "",
       ""},
      {"date code unanswered",
       [](fakes::ScannerAnswers& s, fakes::ScriptedDevice&) { s.dateCode = ""; },
       {"Error performing Inquire command."},
       "9195A",
       ""},
      {"error reply unreadable",
       [](fakes::ScannerAnswers& s, fakes::ScriptedDevice&) { s.currentError = ""; },
       {"Error reading Inquire data."},
       "9195A",
       "1992, Week #15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with a newly loaded driver, default answers and empty logs. Otherwise boxes
    // and writes of earlier cases would add up and break the exact comparisons.
    ASSERT_GE(Reload(), HINSTANCE_ERROR);
    scanner = fakes::ScannerAnswers{};
    InstallScanner();
    host->ClearCalls();
    win16::ClearMessageBoxLog();
    // Comes last, so that the failure is set on the scanner just installed.
    c.arrange(scanner, *device);
    Ask("DODE DOZ300u", 1);
    RunSetup({Answer(IDCANCEL), Expect([&] {
                EXPECT_EQ(BoxTexts(), c.boxes);
                EXPECT_EQ(Text(kModelText), c.model);
                EXPECT_EQ(Text(kDateCodeText), c.dateCode);
                EXPECT_EQ(Text(kCurrentErrorText), "");
              }),
              Click(IDOK)});
    EXPECT_EQ(Writes().size(), 1u) << "OK still saves the record";
    EXPECT_EQ(driver::State().channel.handle, 0);
  }
}

// The write fails only after the dialog has read and shown the error. Retry is answered but there
// is one box only, and the old text stays because it was not cleared.
TEST_F(SetupDialogTest, AFailedClearErrorIsReportedAndLeavesTheErrorShown) {
  Ask("DODE DOZ300u", 1);
  scanner.currentError = "\x1b*s259d1234E";
  RunSetup({Expect([&] { device->Fail(fakes::DeviceCallKind::Write); }), Click(kClearErrorButton), Answer(IDRETRY),
            Expect([&] {
              EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error performing Clear Error command."});
              EXPECT_EQ(Text(kCurrentErrorText), "Paper Jam");
            }),
            Click(IDOK)});
}

TEST_F(SetupDialogTest, ARequestAddressThatDoesNotResolveShowsTheDialogAndTouchesNothing) {
  Ask("Host Model", 0);
  // A copy to compare with afterwards, to prove that the driver wrote nothing into the request.
  const SetupRequest untouched = request;
  // Starting at offset 2, the request would reach two bytes past the end of its segment. The
  // driver then falls back to its own model name and shows the dialog, although this request names
  // a model and asks for none.
  const FARADDR straddling = MAKELP(requestSelector, 2);
  EXPECT_EQ(RunSetupAt(straddling, {Click(IDOK)}), 1);
  EXPECT_EQ(std::memcmp(&request, &untouched, sizeof request), 0);
  EXPECT_EQ(Writes(), std::vector<std::string>{"DODE DOZ300u = 02000000000000"});
}

}  // namespace
