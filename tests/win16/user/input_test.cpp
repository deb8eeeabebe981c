// User actions and the messages the platform turns them into.
#include "win16/user/input.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/win16/user/user_fixture.h"
#include "win16/user/focus.h"
#include "win16/user/snapshot.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace usertest {
namespace {

using namespace win16;

// Fills the combo box so that picking has something to pick.
BOOL FillCombo(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) {
    for (const char* item : {"zero", "one", "two"}) SendDlgItemMessage(dialog, kComboId, CB_ADDSTRING, 0, item);
  }
  // TRUE for WM_INITDIALOG leaves the first focus to the platform, which puts it on edit 10; the
  // KILLFOCUS expected from that edit depends on this. FALSE for the rest, WM_COMMAND included,
  // means not handled, so Escape and Close report their command and the dialog stays open.
  return message == WM_INITDIALOG;
}

// expected holds rendered messages. "COMMAND 10 #10 KILLFOCUS" is the control's id, its window and
// the notification; "COMMAND 2 0 0" is IDCANCEL with no control behind it. "HSCROLL 5 33 #40" is
// the scroll code, here SB_THUMBTRACK, the position and the bar.
struct ActionCase {
  const char* name;
  WORD templateId;
  UserAction action;
  std::vector<std::string> expected;
};

// Runs one action per dialog and compares the full list of messages, so an extra message or a
// changed order fails as a missing one does. Line, page and thumb steps are followed by
// SB_ENDSCROLL (8); SB_TOP is not.
TEST_F(UserTest, EachActionSendsThePlatformsMessagesInItsOrder) {
  // In kFullDialog the first edit (10) has the focus when input begins; in kPlainDialog a button has it.
  const ActionCase cases[] = {
      {"click a push button", kFullDialog, Click(kGoButton), {"COMMAND 10 #10 KILLFOCUS", "COMMAND 20 #20 CLICKED"}},
      {"click a plain check box",
       kFullDialog,
       Click(kPlainCheck),
       {"COMMAND 10 #10 KILLFOCUS", "COMMAND 21 #21 CLICKED"}},
      {"click in a dialog without edit focus", kPlainDialog, Click(kPlainButton), {"COMMAND 5 #5 CLICKED"}},
      {"type into another edit",
       kFullDialog,
       Type(kSecondEdit, "abc"),
       {"COMMAND 10 #10 KILLFOCUS", "COMMAND 11 #11 SETFOCUS", "COMMAND 11 #11 CHANGE"}},
      {"type into the focused edit", kFullDialog, Type(kFirstEdit, "x"), {"COMMAND 10 #10 CHANGE"}},
      {"move the focus to an edit",
       kFullDialog,
       Focus(kSecondEdit),
       {"COMMAND 10 #10 KILLFOCUS", "COMMAND 11 #11 SETFOCUS"}},
      {"move the focus to a button", kFullDialog, Focus(kGoButton), {"COMMAND 10 #10 KILLFOCUS"}},
      {"pick a combo item", kFullDialog, Pick(kComboId, 1), {"COMMAND 10 #10 KILLFOCUS", "COMMAND 30 #30 SELCHANGE"}},
      // A bar that is a tab stop takes the focus first, so the edit it leaves hands in its text.
      {"line step",
       kFullDialog,
       Scroll(kHorizontalBar, SB_LINEDOWN),
       {"COMMAND 10 #10 KILLFOCUS", "HSCROLL 1 0 #40", "HSCROLL 8 0 #40"}},
      {"page step",
       kFullDialog,
       Scroll(kHorizontalBar, SB_PAGEUP),
       {"COMMAND 10 #10 KILLFOCUS", "HSCROLL 2 0 #40", "HSCROLL 8 0 #40"}},
      {"thumb track",
       kFullDialog,
       Scroll(kHorizontalBar, SB_THUMBTRACK, 33),
       {"COMMAND 10 #10 KILLFOCUS", "HSCROLL 5 33 #40", "HSCROLL 8 0 #40"}},
      // A bar that is no tab stop scrolls without taking the focus.
      {"thumb on a vertical bar",
       kFullDialog,
       Scroll(kVerticalBar, SB_THUMBPOSITION, -7),
       {"VSCROLL 4 -7 #41", "VSCROLL 8 0 #41"}},
      {"top", kFullDialog, Scroll(kHorizontalBar, SB_TOP), {"COMMAND 10 #10 KILLFOCUS", "HSCROLL 6 0 #40"}},
      {"end of scroll alone",
       kFullDialog,
       Scroll(kHorizontalBar, SB_ENDSCROLL),
       {"COMMAND 10 #10 KILLFOCUS", "HSCROLL 8 0 #40"}},
      {"escape", kFullDialog, Escape(), {"COMMAND 2 0 0"}},
      {"system menu close", kFullDialog, Close(), {"COMMAND 2 0 0"}},
      {"enter presses the default push button", kFullDialog, Enter(), {"COMMAND 23 #23 CLICKED"}},
      {"enter on the focused push button of a dialog without a default one",
       kPlainDialog,
       Enter(),
       {"COMMAND 5 #5 CLICKED"}},
  };
  for (const ActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The record would otherwise carry over from the case before, as the cases share one fixture.
    messages.clear();
    handler = &FillCombo;
    std::vector<std::string> actual;
    // The steps run in turn while the dialog is open. Mark leaves out the messages of its
    // creation, and the Expect collects before those of its end can join them.
    ScriptInput script{Mark(), c.action, Expect([&] {
                         for (const Message& m : SinceMark()) actual.push_back(Render(m));
                       })};
    Run(script, c.templateId);
    EXPECT_EQ(actual, c.expected);
    // back() on an empty log is undefined, so this check has to stop the test.
    ASSERT_FALSE(InputLog().empty());
    EXPECT_TRUE(InputLog().back().taken) << InputLog().back().reason;
  }
}

TEST_F(UserTest, EnterPressesTheFocusedPushButtonElseTheDefaultOne) {
  struct EnterCase {
    const char* name;
    INT16 focus;
    const char* expected;
  };
  // The default button is 23. A focused push button, 20 or the cancel button 2, takes Enter in its
  // place; a check box or an edit does not.
  const EnterCase cases[] = {
      {"a focused push button holds the default role", kGoButton, "COMMAND 20 #20 CLICKED"},
      {"a focused cancel button cancels", IDCANCEL, "COMMAND 2 #2 CLICKED"},
      {"the default button itself", kDefaultButton, "COMMAND 23 #23 CLICKED"},
      {"a focused check box leaves it to the default button", kPlainCheck, "COMMAND 23 #23 CLICKED"},
      {"a focused edit leaves it to the default button", kSecondEdit, "COMMAND 23 #23 CLICKED"},
  };
  for (const EnterCase& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    std::vector<std::string> actual;
    // Focus comes before Mark, so the messages of the focus change stay out and the single one
    // from Enter is left.
    ScriptInput script{Focus(c.focus), Mark(), Enter(), Expect([&] {
                         for (const Message& m : SinceMark()) actual.push_back(Render(m));
                       })};
    Run(script);
    EXPECT_EQ(actual, std::vector<std::string>{c.expected});
  }
}

TEST_F(UserTest, ActionsChangeTheControlsAsThePlatformDoes) {
  handler = &FillCombo;
  // The steps share one dialog, and each finds the focus where the last one left it. Pick comes
  // last, which is why the combo box holds the focus in the checks.
  ScriptInput script{Click(kPlainCheck),
                     Click(kAutoCheck),
                     Type(kSecondEdit, "typed"),
                     Scroll(kHorizontalBar, SB_THUMBPOSITION, 40),
                     Pick(kComboId, 2),
                     Expect([&] {
                       const HWND dialog = ActiveModalWindow();
                       // A plain check box leaves its mark to the dialog; an automatic one sets it itself.
                       EXPECT_EQ(IsDlgButtonChecked(dialog, kPlainCheck), 0u);
                       EXPECT_EQ(IsDlgButtonChecked(dialog, kAutoCheck), 1u);
                       char text[16];
                       GetDlgItemText(dialog, kSecondEdit, text, sizeof text);
                       EXPECT_STREQ(text, "typed");
                       EXPECT_EQ(GetFocus(), GetDlgItem(dialog, kComboId));
                       // Items count from 0, so 2 is "two". LPARAM is spelled out because a plain
                       // 0 would also convert to a text pointer, which the call takes for
                       // CB_ADDSTRING.
                       EXPECT_EQ(SendDlgItemMessage(dialog, kComboId, CB_GETCURSEL, 0, LPARAM{0}), 2);
                       // The scroll bar does not move itself: its position is the dialog procedure's to set.
                       EXPECT_EQ(GetScrollPos(GetDlgItem(dialog, kHorizontalBar), SB_CTL), 0);
                     })};
  Run(script);
  // An Expect that is not reached fails nothing, so this shows that the script ran to its end.
  EXPECT_TRUE(script.Done());
}

// reason is a fragment to be found in the logged text, not the whole of it. Rows that name no
// refusal expect Other.
struct RefusalCase {
  const char* name;
  WORD templateId;
  UserAction action;
  const char* reason;
  InputRefusal refusal = InputRefusal::Other;  // what a caller words the refusal by
};

TEST_F(UserTest, ActionsThatCannotBeTakenChangeNothingAndAreReported) {
  // FillCombo adds three items, so 3 is the first index past the end and -1 the one before the
  // start. Scroll codes run from 0 to 8, which makes 9 the first unknown one.
  const RefusalCase cases[] = {
      {"missing control", kFullDialog, Click(99), "no control 99"},
      {"disabled control", kFullDialog, Click(kDisabledButton), "is disabled", InputRefusal::Disabled},
      {"click on a text", kFullDialog, Click(kLabel), "is not a button"},
      {"click on a group box", kFullDialog, Click(kGroup), "group box"},
      {"typing into a button", kFullDialog, Type(kGoButton, "x"), "is not an edit field"},
      {"focus on a missing control", kFullDialog, Focus(98), "no control 98"},
      {"pick past the end", kFullDialog, Pick(kComboId, 3), "has no item 3"},
      {"pick before the start", kFullDialog, Pick(kComboId, -1), "has no item -1"},
      {"pick in an edit", kFullDialog, Pick(kFirstEdit, 0), "is not a combo box"},
      {"scroll a button", kFullDialog, Scroll(kGoButton, SB_LINEUP), "is not a scroll bar"},
      {"unknown scroll code", kFullDialog, Scroll(kHorizontalBar, 9), "no scroll code 9"},
      {"answer without a message box", kFullDialog, Answer(IDOK), "no message box"},
      {"close without a system menu", kPlainDialog, Close(), "no system menu", InputRefusal::NoSystemMenu},
      {"another window aimed at", kFullDialog, Click(kGoButton).To(0x7FFF), "not the active modal window",
       InputRefusal::NotOnTop},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    handler = &FillCombo;
    std::string before, after;
    // Takes the state as text on both sides of the action. An action refused half way, say after
    // it had moved the focus, would show as a difference between the two or as a message since the
    // mark.
    ScriptInput script{Mark(), Expect([&] { before = SnapshotJson(); }), c.action, Expect([&] {
                         after = SnapshotJson();
                         EXPECT_TRUE(SinceMark().empty());
                       })};
    Run(script, c.templateId);
    EXPECT_EQ(after, before);
    ASSERT_FALSE(InputLog().empty());
    EXPECT_FALSE(InputLog().back().taken);
    EXPECT_THAT(InputLog().back().reason, ::testing::HasSubstr(c.reason));
    EXPECT_EQ(InputLog().back().refusal, c.refusal);
  }
}

TEST_F(UserTest, ActionsWithoutAModalWindowAreRefused) {
  // Applied directly, without a script, as there is no dialog to run one in. The refusal is both
  // returned and logged.
  EXPECT_FALSE(ApplyAction(Click(IDOK)));
  ASSERT_EQ(InputLog().size(), 1u);
  EXPECT_EQ(InputLog()[0].reason, "no modal window is open");
}

TEST_F(UserTest, AnEditThatLosesTheFocusCanEndTheDialogBeforeTheClickArrives) {
  // A dialog that closes when its edit is left must not get the click that moved the focus away.
  handler = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
    // In 16-bit WM_COMMAND, wParam is the control's id alone; the notification code is the high
    // word of lParam and the control's window the low word.
    if (message == WM_COMMAND && wParam == kFirstEdit && HIWORD(static_cast<DWORD>(lParam)) == EN_KILLFOCUS) {
      // The window is gone by the time the notification returns, so the click still under way has
      // to find that out before it sends anything to the button.
      DestroyWindow(dialog);
    }
    return message == WM_INITDIALOG;
  };
  ScriptInput script{Click(kGoButton)};
  // The dialog was destroyed and not ended with a result, so the run gives -1.
  EXPECT_EQ(Run(script), -1);
  // Searches the whole record after the run, because the dialog is gone before a later step of the
  // script could look.
  for (const Message& m : messages) {
    EXPECT_FALSE(m.message == WM_COMMAND && m.wParam == kGoButton) << Describe(m);
  }
}

TEST_F(UserTest, AFocusMovedByTheKillHandlerStaysWhereTheHandlerPutIt) {
  // The edit losing the focus sends it to the button; the edit the user aimed at must then not
  // hear that it has the focus.
  handler = [](HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) -> BOOL {
    if (message == WM_COMMAND && wParam == kFirstEdit && HIWORD(static_cast<DWORD>(lParam)) == EN_KILLFOCUS) {
      // A focus change inside another one: the outer change to the second edit is still under way
      // when its KILLFOCUS is handled. The inner one must win, so the outer has to look at the
      // focus again before it sends SETFOCUS.
      SetFocus(GetDlgItem(dialog, kGoButton));
    }
    return message == WM_INITDIALOG;
  };
  std::vector<std::string> rendered;
  HWND focus = 0, button = 0;
  ScriptInput script{Mark(), Focus(kSecondEdit), Expect([&] {
                       for (const Message& m : SinceMark()) rendered.push_back(Render(m));
                       // Read while the dialog is open, since its windows do not outlast Run; the
                       // comparison can wait until after.
                       focus = GetFocus();
                       button = GetDlgItem(ActiveModalWindow(), kGoButton);
                     })};
  Run(script);
  // Shows that the handler was reached. Without this, the missing SETFOCUS checked next could also
  // mean that no focus change took place at all.
  EXPECT_THAT(rendered, ::testing::Contains("COMMAND 10 #10 KILLFOCUS"));
  EXPECT_THAT(rendered, ::testing::Not(::testing::Contains("COMMAND 11 #11 SETFOCUS")));
  EXPECT_EQ(focus, button);
}

}  // namespace
}  // namespace usertest
