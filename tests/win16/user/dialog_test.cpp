// Dialog lifetime: building from the template, WM_INITDIALOG, the modal loop, nesting, ending.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/win16/user/user_fixture.h"
#include "win16/kernel/resource.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace usertest {
namespace {

using ::testing::ElementsAre;
using win16::Click;
using win16::Expect;
using win16::ScriptInput;

// Makes a plain popup without a parent, for tests that need an owner whose enabled state can be
// watched. Its procedure answers 0 to everything.
HWND MakeOwner() {
  win16::RegisterWindowClass("TestOwner", [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
  return CreateWindow("TestOwner", "owner", WS_POPUP, 0, 0, 400, 300, 0, 0, 0);
}

TEST_F(UserTest, InitDialogComesFirstWithItsParameterAndDestroyLast) {
  ScriptInput script{Click(IDCANCEL)};
  handler = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && wParam == IDCANCEL) EndDialog(dialog, 7);
    return message == WM_INITDIALOG;
  };
  // The parameter needs more than 16 bits, so the check on lParam below fails if either half is
  // lost on the way.
  EXPECT_EQ(Run(script, kFullDialog, 0, 0x12345678), 7);
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(messages.front().message, WM_INITDIALOG);
  EXPECT_EQ(messages.front().lParam, 0x12345678);
  EXPECT_EQ(messages.back().message, WM_DESTROY);
  // The window handle is read from the recorded message, because by now the dialog is gone.
  EXPECT_FALSE(IsWindow(messages.front().window));
  ASSERT_EQ(win16::DialogLog().size(), 1u);
  EXPECT_TRUE(win16::DialogLog()[0].shown);
  EXPECT_EQ(win16::DialogLog()[0].result, 7);
}

TEST_F(UserTest, InitDialogProposesTheFirstEnabledTabStopAndGivesItTheFocus) {
  HWND proposed = 0;
  HWND focused = 0;
  handler = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    // For WM_INITDIALOG, wParam is the control proposed for the focus. Returning TRUE accepts the
    // proposal, so GetFocus in the script step must give the same handle.
    if (message == WM_INITDIALOG) proposed = wParam;
    (void)dialog;
    return message == WM_INITDIALOG;
  };
  ScriptInput script{Expect([&] { focused = GetFocus(); })};
  Run(script);
  EXPECT_NE(proposed, 0);
  EXPECT_EQ(focused, proposed);
  // The edit that takes the focus tells its dialog.
  EXPECT_THAT(messages, ::testing::Contains(
                            Message{messages[0].window, WM_COMMAND, kFirstEdit, MAKELPARAM(proposed, EN_SETFOCUS)}));
}

TEST_F(UserTest, EndDialogDuringInitDialogEndsBeforeTheDialogIsShown) {
  bool inputAsked = false;
  // This step is there to be skipped: if the loop asked for input even once, inputAsked would
  // become true.
  ScriptInput script{Expect([&] { inputAsked = true; })};
  handler = [](HWND dialog, UINT message, WPARAM, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) EndDialog(dialog, 3);
    return TRUE;
  };
  EXPECT_EQ(Run(script), 3);
  EXPECT_FALSE(inputAsked);
  ASSERT_EQ(win16::DialogLog().size(), 1u);
  EXPECT_FALSE(win16::DialogLog()[0].shown);
  // Exactly two messages: no control was given the focus, so no EN_SETFOCUS came in between.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].message, WM_INITDIALOG);
  EXPECT_EQ(messages[1].message, WM_DESTROY);
}

TEST_F(UserTest, OwnerIsDisabledWhileTheDialogRunsAndEnabledAfter) {
  const HWND owner = MakeOwner();
  ASSERT_NE(owner, 0);
  BOOL enabledDuring = TRUE;
  // Has to be read from inside the loop, since the owner is enabled again by the time Run returns.
  ScriptInput script{Expect([&] { enabledDuring = IsWindowEnabled(owner); })};
  Run(script, kFullDialog, owner);
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(UserTest, AnOwnerThatWasDisabledStaysDisabled) {
  const HWND owner = MakeOwner();
  EnableWindow(owner, FALSE);
  ScriptInput script;
  Run(script, kFullDialog, owner);
  // Closing the dialog restores the owner's earlier state and does not simply enable it.
  EXPECT_FALSE(IsWindowEnabled(owner));
}

TEST_F(UserTest, NestedDialogAndMessageBoxReturnToTheOuterLoopIntact) {
  std::vector<std::string> events;
  HWND outer = 0;
  handler = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    // One handler serves both dialogs. The first to be initialised is the outer one, and later
    // messages are told apart by this handle.
    if (message == WM_INITDIALOG && outer == 0) outer = dialog;
    if (message != WM_COMMAND) return message == WM_INITDIALOG;
    if (dialog == outer && wParam == kGoButton) {
      // Blocks in a loop of its own that draws on the same script. The click on kPlainButton and
      // the answer to the box are thus used up inside the handling of the first click.
      const INT16 inner = DialogBox(instance, kPlainDialog, dialog, &UserTest::Procedure);
      events.push_back("inner " + std::to_string(inner));
      events.push_back("box " + std::to_string(MessageBox(dialog, "text", "caption", MB_RETRYCANCEL)));
      events.push_back(IsWindowEnabled(dialog) ? "outer enabled" : "outer disabled");
    }
    if (dialog != outer && wParam == kPlainButton) EndDialog(dialog, 9);
    if (dialog == outer && wParam == IDCANCEL) EndDialog(dialog, 2);
    return FALSE;
  };
  ScriptInput script{
      Click(kGoButton),       Expect([&] { EXPECT_NE(win16::ActiveModalWindow(), outer); }), Click(kPlainButton),
      win16::Answer(IDRETRY), Expect([&] { EXPECT_EQ(win16::ActiveModalWindow(), outer); }), Click(IDCANCEL)};
  EXPECT_EQ(Run(script), 2);
  // The 4 is IDRETRY. The outer dialog is enabled again once both inner windows have closed,
  // before its handler returns.
  EXPECT_THAT(events, ElementsAre("inner 9", "box 4", "outer enabled"));
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(win16::MessageBoxLog().size(), 1u);
  EXPECT_EQ(win16::MessageBoxLog()[0].owner, outer);
  EXPECT_EQ(win16::MessageBoxLog()[0].answer, IDRETRY);
}

TEST_F(UserTest, TheOuterDialogCanBeEndedFromAnInnerOne) {
  HWND outer = 0;
  handler = [&](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG && outer == 0) outer = dialog;
    if (message == WM_COMMAND && dialog == outer && wParam == kGoButton) {
      DialogBox(instance, kPlainDialog, dialog, &UserTest::Procedure);
    }
    if (message == WM_COMMAND && dialog != outer && wParam == kPlainButton) {
      // Only marks the outer dialog as ended, since the inner loop is still running on top of it.
      // The inner dialog has to be ended as well before control can get back to the outer loop.
      EndDialog(outer, 5);
      EndDialog(dialog, 6);
    }
    return FALSE;
  };
  ScriptInput script{Click(kGoButton), Click(kPlainButton)};
  // The script is used up by now, so a result of 5 and not -1 shows that the outer loop stopped
  // without asking for more input.
  EXPECT_EQ(Run(script), 5);
  EXPECT_TRUE(script.Done());
}

TEST_F(UserTest, ADialogDestroyedByItsProcedureEndsItsLoop) {
  handler = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_COMMAND && wParam == kGoButton) DestroyWindow(dialog);
    return FALSE;
  };
  ScriptInput script{Click(kGoButton), Click(IDCANCEL)};
  EXPECT_EQ(Run(script), -1);
  // The second click is left over: the loop noticed that its window was gone before it asked for
  // another action.
  EXPECT_EQ(script.Remaining(), 1u);
  EXPECT_EQ(messages.back().message, WM_DESTROY);
}

TEST_F(UserTest, AScriptThatRunsDryClosesTheDialogWithMinusOne) {
  ScriptInput script{Click(kGoButton)};
  EXPECT_EQ(Run(script), -1);
  ASSERT_EQ(win16::DialogLog().size(), 1u);
  // Tells this end from a dialog that was closed with -1 by its own procedure.
  EXPECT_TRUE(win16::DialogLog()[0].ranDry);
  EXPECT_EQ(messages.back().message, WM_DESTROY);
  EXPECT_EQ(win16::ActiveModalWindow(), 0);
}

TEST_F(UserTest, WithoutAnyInputSourceTheDialogClosesAtOnce) {
  // Called directly and not through Run, so that no script is installed as the input source.
  EXPECT_EQ(DialogBox(instance, kFullDialog, 0, &UserTest::Procedure), -1);
  ASSERT_EQ(messages.size(), 3u);  // WM_INITDIALOG, EN_SETFOCUS of the first edit, WM_DESTROY
  EXPECT_EQ(messages.back().message, WM_DESTROY);
}

TEST_F(UserTest, AMissingOrUnreadableTemplateGivesMinusOneAndSendsNothing) {
  struct Case {
    const char* name;
    WORD templateId;
    bool failLock;
  };
  const Case cases[] = {
      {"no such template", 999, false},
      {"template cut short", kBrokenDialog, false},
      {"resource cannot be locked", kFullDialog, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    // Called for every case, with false where no fault is wanted. The third template is a good
    // one, so only the lock can make it fail.
    win16::SetResourceFault(win16::ResourceStep::Lock, c.failLock);
    ScriptInput script;
    EXPECT_EQ(Run(script, c.templateId), -1);
    EXPECT_TRUE(messages.empty());
    // The resource must be given back on the failure paths too, whichever step went wrong.
    EXPECT_EQ(win16::LoadedResourceCount(), 0);
    win16::ClearResourceFaults();
  }
}

TEST_F(UserTest, ControlsAreBuiltInTemplateOrderWithDialogUnitsConverted) {
  RECT dialogRect{}, editRect{}, barRect{};
  std::vector<INT16> ids;
  // The rectangles are copied out while the dialog is open, because its windows no longer exist
  // after Run.
  ScriptInput script{Expect([&] {
    const HWND dialog = win16::ActiveModalWindow();
    GetWindowRect(dialog, &dialogRect);
    GetWindowRect(GetDlgItem(dialog, kSecondEdit), &editRect);
    GetWindowRect(GetDlgItem(dialog, kHorizontalBar), &barRect);
    char text[32];
    GetWindowText(dialog, text, sizeof text);
    EXPECT_STREQ(text, "Full");
    EXPECT_EQ(GetParent(GetDlgItem(dialog, kLabel)), dialog);
  })};
  Run(script);
  // 6 x 13 pixels for 4 x 8 dialog units: x 10 -> 15, y 20 -> 33 (32.5 rounded), 200 x 120 -> 300 x 195.
  EXPECT_EQ(dialogRect.left, 15);
  EXPECT_EQ(dialogRect.top, 33);
  EXPECT_EQ(dialogRect.right - dialogRect.left, 300);
  EXPECT_EQ(dialogRect.bottom - dialogRect.top, 195);
  // The second edit at 4, 20 (6, 33 pixels) inside the dialog, 40 x 12 (60 x 20 pixels).
  EXPECT_EQ(editRect.left, 15 + 6);
  // The dialog's top and the control's offset are each rounded before they are added: 32.5 becomes
  // 33 twice, giving 66, whereas converting the 40 units in one go would give 65.
  EXPECT_EQ(editRect.top, 33 + 33);
  EXPECT_EQ(editRect.right - editRect.left, 60);
  // 12 * 13 / 8 = 19.5, rounded up to 20.
  EXPECT_EQ(editRect.bottom - editRect.top, 20);
  EXPECT_EQ(barRect.top, 33 + 98);  // 60 * 13 / 8 = 97.5
}

}  // namespace
}  // namespace usertest
