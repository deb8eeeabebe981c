// Message boxes: a modal window with its buttons, answered by the input source or by the answerer.
#include "win16/user/message_box.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/win16/user/user_fixture.h"
#include "win16/user/snapshot.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace usertest {
namespace {

using namespace win16;

// One box and at most one action. When the action is refused or absent, `expected` is the
// answerer's value or, without an answerer, the box's own default, such as IDNO for MB_YESNO.
struct AnswerCase {
  const char* name;
  UINT style;
  std::optional<UserAction> action;  // nullopt: the script gives nothing
  int answererAnswer;                // 0: no answerer is set
  int expected;
  bool actionTaken;
};

TEST_F(UserTest, MessageBoxAnswers) {
  const AnswerCase cases[] = {
      {"answered by the script", MB_RETRYCANCEL, Answer(IDRETRY), 0, IDRETRY, true},
      {"a click on one of its buttons", MB_OKCANCEL, Click(IDOK), 0, IDOK, true},
      {"escape picks cancel", MB_YESNOCANCEL, Escape(), 0, IDCANCEL, true},
      {"escape closes a box with OK only", MB_OK, Escape(), 0, IDOK, true},
      {"close from the system menu", MB_RETRYCANCEL, Close(), 0, IDCANCEL, true},
      {"enter picks the first button", MB_YESNO, Enter(), 0, IDYES, true},
      {"no input: the default answer", MB_RETRYCANCEL, std::nullopt, 0, IDCANCEL, false},
      {"no input: the answerer", MB_RETRYCANCEL, std::nullopt, IDRETRY, IDRETRY, false},
      {"an answer the box does not have", MB_OK, Answer(IDRETRY), 0, IDOK, false},
      {"escape where there is no cancel", MB_YESNO, Escape(), 0, IDNO, false},
      {"an action that is no answer", MB_OKCANCEL, Type(10, "x"), IDOK, IDOK, false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Must drop the answerer of the previous case as well as the log: the case after "no input:
    // the answerer" runs without one and expects IDOK.
    ResetMessageBoxes();
    ClearInputLog();
    if (c.answererAnswer != 0) {
      // Holding `c` by reference is fine here, because it refers to an element of `cases`, which
      // outlives every box opened in the loop.
      SetMessageBoxAnswerer([&c](const MessageBoxRecord&) { return c.answererAnswer; });
    }
    ScriptInput script;
    if (c.action) script.Add(*c.action);
    ScopedInputSource source(&script);
    EXPECT_EQ(MessageBox(0, "Text", "Caption", c.style), c.expected);
    ASSERT_EQ(MessageBoxLog().size(), 1u);
    EXPECT_EQ(MessageBoxLog()[0].answer, c.expected);
    // A refused action is logged too, so the count depends on whether one was given and not on
    // whether it was taken.
    EXPECT_EQ(InputLog().size(), c.action ? 1u : 0u);
    if (c.action && !InputLog().empty()) {
      EXPECT_EQ(InputLog()[0].taken, c.actionTaken);
    }
    EXPECT_EQ(ActiveModalWindow(), 0);
  }
}

// MessageBox is called from within the dialog's WM_COMMAND, so the box takes over the running
// script: the steps after the first click go to the box until Answer closes it.
TEST_F(UserTest, AMessageBoxIsAModalWindowOverItsOwner) {
  HWND dialog = 0;
  handler = [&](HWND d, UINT message, WPARAM wParam, LPARAM) -> BOOL {
    if (message == WM_INITDIALOG) dialog = d;
    if (message == WM_COMMAND && wParam == kGoButton) {
      EXPECT_EQ(MessageBox(d, "Scan Stopped.", "DODE", MB_OK | MB_ICONEXCLAMATION), IDOK);
      // Reached once the box is closed, when the owner must accept input again.
      EXPECT_TRUE(IsWindowEnabled(d));
    }
    return FALSE;
  };
  ScriptInput script{Click(kGoButton), Expect([&] {
                       const HWND box = ActiveModalWindow();
                       EXPECT_NE(box, dialog);
                       EXPECT_FALSE(IsWindowEnabled(dialog)) << "the owner is disabled while the box is open";
                       EXPECT_EQ(GetParent(box), dialog);
                       char caption[16];
                       GetWindowText(box, caption, sizeof caption);
                       EXPECT_STREQ(caption, "DODE");
                       EXPECT_NE(GetDlgItem(box, IDOK), 0);
                       EXPECT_EQ(GetDlgItem(box, IDCANCEL), 0);
                       // Actions go to the box, not to the dialog under it.
                       EXPECT_FALSE(ApplyAction(Click(kGoButton).To(dialog)));
                     }),
                     Answer(IDOK), Click(IDCANCEL)};
  Run(script);
  EXPECT_TRUE(script.Done());
  ASSERT_EQ(MessageBoxLog().size(), 1u);
  const MessageBoxRecord& record = MessageBoxLog()[0];
  EXPECT_EQ(record.owner, dialog);
  EXPECT_EQ(record.caption, "DODE");
  EXPECT_EQ(record.text, "Scan Stopped.");
  EXPECT_EQ(record.style, MB_OK | MB_ICONEXCLAMATION);
}

}  // namespace
}  // namespace usertest
