/*
 * Runs a modal dialog on scripted input and then checks that the script was used up and that no
 * action was refused. The helpers below look at the active modal window, so they are meant for the
 * script's steps, while the dialog is still up.
 */
#include "tests/fakes/dialog_runner.h"

#include <gtest/gtest.h>

#include "win16/messages.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace fakes {

INT16 RunDialog(HINSTANCE instance, WORD templateId, DLGPROC procedure, std::vector<win16::ScriptInput::Step> steps) {
  win16::ScriptInput script(std::move(steps));
  // Records of an earlier dialog would otherwise be checked again here.
  win16::ClearInputLog();
  INT16 result;
  {
    win16::ScopedInputSource input(&script);
    result = DialogBox(instance, templateId, 0, procedure);
  }
  EXPECT_TRUE(script.Done()) << script.Remaining() << " steps not reached";
  for (const win16::InputRecord& record : win16::InputLog()) {
    EXPECT_TRUE(record.taken) << win16::Describe(record.action) << " refused: " << record.reason;
  }
  return result;
}

HWND Dialog() { return win16::ActiveModalWindow(); }

std::string Text(INT16 id) {
  char text[300];
  GetDlgItemText(Dialog(), id, text, sizeof text);
  return text;
}

bool Enabled(INT16 id) { return IsWindowEnabled(GetDlgItem(Dialog(), id)) != FALSE; }

INT16 BarPosition(INT16 id) { return GetScrollPos(GetDlgItem(Dialog(), id), SB_CTL); }

}  // namespace fakes
