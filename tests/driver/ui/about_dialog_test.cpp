/*
 * Runs the about dialog under scripted input and checks its version line, its way of closing and
 * its calls to the host. The version text comes from the identity in the driver's shared state, so
 * a test sets that state before it opens the dialog. The line's format is the text the control
 * holds when the dialog is initialised. A wrapper procedure can therefore replace the format just
 * before the driver's own procedure sees the same message.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/identity.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace {

using driver::kVersionLine;
using fakes::Text;
using win16::Expect;

class AboutDialogTest : public fakes::DriverTest {
 protected:
  // The procedure defaults to the driver's own. A test passes another one to change the dialog
  // before the driver handles its start.
  INT16 Run(std::vector<win16::ScriptInput::Step> steps, DLGPROC procedure = &ABOUTDLGPROC) {
    return fakes::RunDialog(instance, driver::kAboutDialogId, procedure, std::move(steps));
  }
};

TEST_F(AboutDialogTest, ShowsTheVersionOfTheIdentity) {
  std::strcpy(driver::State().identity.version, "1.00.003");
  const INT16 result = Run({Expect([] { EXPECT_EQ(Text(kVersionLine), "Version 1.00.003"); }), win16::Click(IDOK)});
  EXPECT_EQ(result, 1);
  const auto decorate = host->CallsOf("HOSTDECORATEDLG");
  ASSERT_EQ(decorate.size(), 1u);
  // The host is given the module's instance here, and the dialog it decorated must be the one
  // released later, which the last comparison checks.
  EXPECT_EQ(decorate[0].args[1], instance);
  EXPECT_EQ(decorate[0].args[2], 0);
  const auto release = host->CallsOf("HOSTRELEASEDLG");
  ASSERT_EQ(release.size(), 1u) << "released when destroyed";
  EXPECT_EQ(release[0].args[0], decorate[0].args[0]);
}

TEST_F(AboutDialogTest, ShowsTheVersionReadFromTheModulesOwnIdentity) {
  // Fills the shared identity from the resource first, so this covers the path from resource
  // through state to the screen.
  ASSERT_EQ(driver::LoadDriverIdentity(driver::State().identity), 1);
  Run({Expect([] { EXPECT_EQ(Text(kVersionLine), "Version 1.00.003"); }), win16::Click(IDOK)});
}

// The line follows the control's text: this procedure puts another format in place first.
const char* gFormat = nullptr;
// The text must be set before the call is passed on, because ABOUTDLGPROC takes it as the format
// during WM_INITDIALOG. A dialog procedure has no parameter for test data, so the format comes
// through a global.
BOOL AboutWithFormat(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) SetDlgItemText(dialog, kVersionLine, gFormat);
  return ABOUTDLGPROC(dialog, message, wParam, lParam);
}

TEST_F(AboutDialogTest, TheLineFollowsTheControlsTextWhateverItHolds) {
  struct Case {
    const char* format;
    const char* version;
    std::string expected;
  };
  // In the second case the first %s takes "2.5" and the other two conversions print nothing, so
  // both spaces remain in front of the bar.
  const Case cases[] = {
      {"Driver %s, built", "2.5", "Driver 2.5, built"},
      {"%s %s %d|", "2.5", "2.5  |"},  // conversions without an argument print nothing
      {"%s", "%s%d", "%s%d"},          // the version is text, not a format
      {"no placeholder", "2.5", "no placeholder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    gFormat = c.format;
    std::strcpy(driver::State().identity.version, c.version);
    Run({Expect([&] { EXPECT_EQ(Text(kVersionLine), c.expected); }), win16::Click(IDOK)}, &AboutWithFormat);
  }
  gFormat = nullptr;
}

TEST_F(AboutDialogTest, OnlyOkClosesIt) {
  // Escape and Close are played first and must leave the dialog open with nothing released. The
  // result 1 then comes from the click on OK.
  const INT16 result = Run({win16::Escape(), win16::Close(), Expect([this] {
                              EXPECT_NE(fakes::Dialog(), 0) << "still open";
                              EXPECT_TRUE(host->CallsOf("HOSTRELEASEDLG").empty());
                            }),
                            win16::Click(IDOK)});
  EXPECT_EQ(result, 1);
}

TEST_F(AboutDialogTest, MessagesItDoesNotHandleReturnZero) {
  EXPECT_EQ(ABOUTDLGPROC(0, WM_SETTEXT, 0, 0), 0);
  EXPECT_EQ(ABOUTDLGPROC(0, WM_HSCROLL, 0, 0), 0);
  // A command other than OK is reported as handled although it does not close the dialog.
  EXPECT_EQ(ABOUTDLGPROC(0, WM_COMMAND, IDCANCEL, 0), 1);
}

}  // namespace
