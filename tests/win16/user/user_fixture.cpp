/*
 * Builds three dialog templates as raw bytes, loads them as resources of a module and records what
 * their dialogs receive. SetUp must run first: it resets the platform, registers and loads the
 * module, and points gCurrent at the test object. Run then makes the script the input source and
 * opens a dialog, whose messages reach the static Procedure, are stored in `messages` and go on to
 * the test's handler. Mark and SinceMark cut a section out of that recording, and Render turns it
 * into text while the dialog is still open.
 */
#include "tests/win16/user/user_fixture.h"

#include <cstring>
#include <sstream>

#include "win16/kernel/module.h"
#include "win16/platform.h"
#include "win16/user/dialog_template.h"
#include "win16/user/user.h"

namespace usertest {
namespace {

// The way from the static Procedure to the running test. It is null outside SetUp and TearDown,
// and Procedure then ignores messages.
UserTest* gCurrent = nullptr;

// Writes the binary template field by field, in the order the platform reads it.
class TemplateWriter {
 public:
  // `count` is written as given and not checked against the later Item calls, so whoever adds or
  // removes an item must change it too.
  TemplateWriter(DWORD style, BYTE count, INT16 x, INT16 y, INT16 cx, INT16 cy, const char* caption) {
    Dword(style);  // style
    Byte(count);   // item count
    Word(x);       // x, y, cx, cy
    Word(y);
    Word(cx);
    Word(cy);
    String("");  // menu: none
    String("");  // class: the platform's dialog class
    String(caption);
    // The font fields exist only with DS_SETFONT. Writing them without the style would shift every
    // item after them.
    if ((style & DS_SETFONT) != 0) {
      Word(8);  // point size
      String("Helv");
    }
  }
  TemplateWriter& Item(INT16 id, BYTE classByte, const char* text, INT16 x, INT16 y, INT16 cx, INT16 cy, DWORD style) {
    Word(x);  // x, y, cx, cy, id
    Word(y);
    Word(cx);
    Word(cy);
    Word(id);
    Dword(style);  // style
    Byte(classByte);
    String(text);
    Byte(0);  // no extra bytes
    return *this;
  }
  std::vector<BYTE> bytes;

 private:
  void Byte(BYTE b) { bytes.push_back(b); }
  // Low byte first: 200 becomes C8 00. Dword follows the same rule with its words, so 0x12345678
  // is written as 78 56 34 12.
  void Word(INT16 w) {
    Byte(LOBYTE(static_cast<WORD>(w)));
    Byte(HIBYTE(static_cast<WORD>(w)));
  }
  void Dword(DWORD d) {
    Word(static_cast<INT16>(LOWORD(d)));
    Word(static_cast<INT16>(HIWORD(d)));
  }
  void String(const char* s) {
    bytes.insert(bytes.end(), s, s + std::strlen(s));
    Byte(0);
  }
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The order of the items is also the tab order. The first edit leads and therefore gets the first
// focus. Only the horizontal bar is a tab stop, and the scroll cases rely on that difference
// between the two bars.
std::vector<BYTE> FullDialog() {
  TemplateWriter t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT | DS_MODALFRAME, 13, 10, 20, 200, 120, "Full");
  t.Item(kFirstEdit, win16::kClassEdit, "first", 4, 4, 40, 12, kChild | WS_BORDER | WS_TABSTOP)
      .Item(kSecondEdit, win16::kClassEdit, "second", 4, 20, 40, 12, kChild | WS_BORDER | WS_TABSTOP)
      .Item(kGoButton, win16::kClassButton, "&Go", 60, 4, 40, 14, kChild | WS_TABSTOP)
      .Item(kPlainCheck, win16::kClassButton, "Plain", 60, 20, 40, 12, kChild | WS_TABSTOP | 2)
      .Item(kAutoCheck, win16::kClassButton, "Auto", 60, 34, 40, 12, kChild | WS_TABSTOP | 3)
      .Item(kDefaultButton, win16::kClassButton, "Apply", 110, 4, 40, 14, kChild | WS_TABSTOP | 1)
      .Item(IDCANCEL, win16::kClassButton, "Cancel", 110, 20, 40, 14, kChild | WS_TABSTOP)
      .Item(kComboId, win16::kClassComboBox, "Combo", 4, 40, 50, 40, kChild | WS_VSCROLL | 3)
      .Item(kHorizontalBar, win16::kClassScrollBar, "", 4, 60, 100, 9, kChild | WS_TABSTOP)
      .Item(kVerticalBar, win16::kClassScrollBar, "", 180, 4, 9, 100, kChild | 1)
      .Item(kLabel, win16::kClassStatic, "Label", 4, 80, 60, 8, kChild)
      .Item(kGroup, win16::kClassButton, "Group", 0, 0, 200, 100, kChild | 7)
      .Item(kDisabledButton, win16::kClassButton, "Off", 110, 40, 40, 14, kChild | WS_DISABLED | WS_TABSTOP);
  return t.bytes;
}

std::vector<BYTE> PlainDialog() {
  TemplateWriter t(WS_POPUP | WS_CAPTION, 2, 0, 0, 100, 50, "Plain");
  t.Item(kPlainButton, win16::kClassButton, "Press", 4, 4, 40, 14, kChild | WS_TABSTOP)
      .Item(IDOK, win16::kClassButton, "OK", 50, 4, 40, 14, kChild | WS_TABSTOP);
  return t.bytes;
}

std::vector<BYTE> BrokenDialog() {
  // Announces two items although only one is complete, so a reader that trusts the count runs out
  // of bytes.
  TemplateWriter t(WS_POPUP, 2, 0, 0, 100, 50, "Broken");
  t.Item(kPlainButton, win16::kClassButton, "Press", 4, 4, 40, 14, kChild);
  t.bytes.insert(t.bytes.end(), {4, 0, 4, 0});  // the second item ends after its x and y
  return t.bytes;
}

}  // namespace

std::string Describe(const Message& m) {
  std::ostringstream out;
  // std::hex comes after the window handle, so the handle prints in decimal and the rest in
  // hexadecimal.
  out << "{window " << m.window << ", message 0x" << std::hex << m.message << ", wParam 0x" << m.wParam << ", lParam 0x"
      << static_cast<DWORD>(m.lParam) << "}";
  return out.str();
}

void PrintTo(const Message& m, std::ostream* out) { *out << Describe(m); }

std::string Render(const Message& m) {
  // A handle of 0 stays "0" and is not looked up, which marks messages that come from no control.
  auto control = [](WORD handle) {
    return handle == 0 ? std::string("0") : "#" + std::to_string(GetDlgCtrlID(handle));
  };
  const WORD low = LOWORD(static_cast<DWORD>(m.lParam));
  const WORD high = HIWORD(static_cast<DWORD>(m.lParam));
  switch (m.message) {
    case WM_COMMAND: {
      std::string code = std::to_string(high);
      switch (high) {
        case BN_CLICKED:
          // BN_CLICKED is 0, the same as the high word of an empty lParam. The handle tells them
          // apart: a real click gives "CLICKED", while Escape gives "COMMAND 2 0 0".
          code = low == 0 ? "0" : "CLICKED";
          break;
        case EN_SETFOCUS:
          code = "SETFOCUS";
          break;
        case EN_KILLFOCUS:
          code = "KILLFOCUS";
          break;
        case EN_CHANGE:
          code = "CHANGE";
          break;
        case CBN_SELCHANGE:
          code = "SELCHANGE";
          break;
      }
      return "COMMAND " + std::to_string(static_cast<INT16>(m.wParam)) + " " + control(low) + " " + code;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      // The halves are the other way round than in WM_COMMAND: position low, handle high. The cast
      // restores the sign, so 0xFFF9 prints as -7.
      return std::string(m.message == WM_HSCROLL ? "HSCROLL " : "VSCROLL ") + std::to_string(m.wParam) + " " +
             std::to_string(static_cast<INT16>(low)) + " " + control(high);
    case WM_INITDIALOG:
      return "INITDIALOG";
    case WM_DESTROY:
      return "DESTROY";
    default:
      return Describe(m);
  }
}

void UserTest::SetUp() {
  win16::ResetPlatform();
  // Kept in a member, so the bytes live as long as the test does.
  templates_ = {FullDialog(), PlainDialog(), BrokenDialog()};
  win16::ModuleImage image;
  image.name = "USERTEST";
  image.resources = {{RT_DIALOG, kFullDialog, templates_[0]},
                     {RT_DIALOG, kPlainDialog, templates_[1]},
                     {RT_DIALOG, kBrokenDialog, templates_[2]}};
  win16::RegisterModuleImage(std::move(image));
  instance = LoadLibrary("USERTEST");
  // LoadLibrary reports failure as a value below HINSTANCE_ERROR, not only as 0.
  ASSERT_GE(instance, HINSTANCE_ERROR);
  gCurrent = this;
}

void UserTest::TearDown() {
  // Cleared before the reset, because handlers may refer to locals of the test body, which has
  // already ended. A message sent during the reset must not reach them.
  gCurrent = nullptr;
  win16::ResetPlatform();
}

INT16 UserTest::Run(win16::ScriptInput& script, WORD templateId, HWND owner, LPARAM parameter) {
  // The script is the input source only within this call, so a later Run can install another.
  win16::ScopedInputSource source(&script);
  return DialogBoxParam(instance, templateId, owner, &UserTest::Procedure, parameter);
}

win16::Expectation UserTest::Mark() {
  // The count is taken when the script reaches this step, not when Mark is called to build the
  // script.
  return win16::Expect([this] { mark_ = messages.size(); });
}

std::vector<Message> UserTest::SinceMark() const {
  // A test may clear `messages` after a mark. With mark_ at 5 and only 2 messages left, min gives
  // an empty result where the plain offset would run past the end.
  return {messages.begin() + static_cast<std::ptrdiff_t>(std::min(mark_, messages.size())), messages.end()};
}

BOOL UserTest::Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  UserTest* self = gCurrent;
  if (self == nullptr) return FALSE;
  // Recorded before the handler runs. A handler that causes further messages re-enters this
  // procedure, and the recording still shows the cause ahead of its effects.
  self->messages.push_back({dialog, message, wParam, lParam});
  BOOL result = message == WM_INITDIALOG ? TRUE : FALSE;
  // A handler replaces the default result entirely, so it must itself return TRUE for
  // WM_INITDIALOG if the platform is to set the first focus.
  if (self->handler) result = self->handler(dialog, message, wParam, lParam);
  return result;
}

}  // namespace usertest
