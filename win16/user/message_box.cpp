/*
 * Runs a modal message box from creation to answer without drawing anything. MessageBox builds the
 * box and its controls as windows, disables the owner, waits for one user action and passes it to
 * ApplyAction. ApplyToMessageBox turns an action into a button id and leaves it in the window's
 * ended and result fields, which MessageBox reads back. If no id arrives that way, the installed
 * answerer or DefaultAnswer supplies one. The answerer and the log share one function-local
 * object.
 */
#include "win16/user/message_box.h"

#include <algorithm>
#include <utility>

#include "win16/messages.h"
#include "win16/user/window_internal.h"

namespace win16 {
namespace {

struct MessageBoxState {
  MessageBoxAnswerer answerer;
  std::vector<MessageBoxRecord> log;
};

MessageBoxState& state() {
  static MessageBoxState instance;
  return instance;
}

struct ButtonSpec {
  int id;
  const char* text;
};

// The order matters: BuildBox places the buttons from left to right in it and makes the first one
// the default, and ApplyToMessageBox answers Enter with front(). The list is never empty, because
// a type without a case gets the single OK.
std::vector<ButtonSpec> ButtonsOf(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "&Abort"}, {IDRETRY, "&Retry"}, {IDIGNORE, "&Ignore"}};
    case MB_YESNOCANCEL:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}, {IDCANCEL, "Cancel"}};
    case MB_YESNO:
      return {{IDYES, "&Yes"}, {IDNO, "&No"}};
    case MB_RETRYCANCEL:
      return {{IDRETRY, "&Retry"}, {IDCANCEL, "Cancel"}};
    default:
      return {{IDOK, "OK"}};
  }
}

constexpr INT16 kBoxWidth = 300;
constexpr INT16 kBoxHeight = 120;
constexpr INT16 kButtonWidth = 60;
constexpr INT16 kButtonHeight = 24;
constexpr WORD kTextId = 0xFFFF;

HWND BuildBox(HWND owner, const std::string& caption, const std::string& text, UINT style) {
  using namespace detail;
  Window box;
  box.isMessageBox = true;
  box.className = "MessageBox";
  box.text = caption;
  box.message = text;
  box.boxStyle = style;
  box.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  // An owner that Find does not know becomes 0. A live owner is kept, and CollectTree follows that
  // link, so destroying the owner takes the box with it.
  box.owner = Find(owner) != nullptr ? owner : 0;
  const WindowManager& m = Manager();
  // On a 640 by 480 screen the box lands at (640 - 300) / 2 = 170 and (480 - 120) / 2 = 180. A
  // screen smaller than the box gives 0, not a negative position.
  box.x = static_cast<INT16>(std::max(0, (m.screenWidth - kBoxWidth) / 2));
  box.y = static_cast<INT16>(std::max(0, (m.screenHeight - kBoxHeight) / 2));
  box.width = kBoxWidth;
  box.height = kBoxHeight;
  // The box goes in before its controls because they need its handle as parent, and Insert links
  // each of them to it.
  const HWND handle = Insert(std::move(box));
  if (handle == 0) return 0;

  Window label;
  label.parent = handle;
  label.className = "Static";
  label.kind = ControlKind::Static;
  label.id = kTextId;
  label.style = WS_CHILD | WS_VISIBLE;
  label.text = text;
  label.x = 48;
  label.y = 16;
  label.width = kBoxWidth - 64;
  label.height = 48;
  Insert(std::move(label));

  const std::vector<ButtonSpec> buttons = ButtonsOf(style);
  const int count = static_cast<int>(buttons.size());
  const int gap = 8;
  // Centres the row. Three buttons leave 300 - 180 - 16 = 104, so they start at 52, 120 and 188; a
  // single button starts at 120.
  int x = (kBoxWidth - count * kButtonWidth - (count - 1) * gap) / 2;
  for (int i = 0; i < count; ++i) {
    Window button;
    button.parent = handle;
    button.className = "Button";
    button.kind = ControlKind::Button;
    button.id = static_cast<WORD>(buttons[i].id);
    button.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    button.text = buttons[i].text;
    button.x = static_cast<INT16>(x);
    button.y = kBoxHeight - kButtonHeight - 12;
    button.width = kButtonWidth;
    button.height = kButtonHeight;
    Insert(std::move(button));
    x += kButtonWidth + gap;
  }
  return handle;
}

bool HasButton(const detail::Window& box, int id) {
  const auto buttons = ButtonsOf(box.boxStyle);
  return std::any_of(buttons.begin(), buttons.end(), [id](const ButtonSpec& b) { return b.id == id; });
}

}  // namespace

namespace detail {

// An answer of 0 stands for "nothing chosen". A refused action leaves the box untouched and fills
// reason; an accepted one only marks the box, and MessageBox removes it later.
bool ApplyToMessageBox(Window& box, const UserAction& action, std::string& reason) {
  int answer = 0;
  switch (action.kind) {
    case ActionKind::Answer:
    case ActionKind::Click:
      if (HasButton(box, action.id)) answer = action.id;
      break;
    case ActionKind::Escape:
    case ActionKind::Close:
      // Escape answers Cancel where the box has it, and a box with only OK is closed with OK.
      if (HasButton(box, IDCANCEL)) {
        answer = IDCANCEL;
      } else if ((box.boxStyle & MB_TYPEMASK) == MB_OK) {
        answer = IDOK;
      }
      // Yes/No and Abort/Retry/Ignore boxes have no Cancel, so here the answer stays 0 and the
      // action is refused.
      break;
    case ActionKind::Enter:
      answer = ButtonsOf(box.boxStyle).front().id;
      break;
    default:
      break;
  }
  if (answer == 0) {
    reason = "the message box takes no " + Describe(action);
    return false;
  }
  box.ended = true;
  box.result = static_cast<INT16>(answer);
  return true;
}

}  // namespace detail

void SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
  detail::PlatformGuard guard;
  state().answerer = std::move(answerer);
}
const std::vector<MessageBoxRecord>& MessageBoxLog() { return state().log; }
void ClearMessageBoxLog() {
  detail::PlatformGuard guard;
  state().log.clear();
}
void ResetMessageBoxes() {
  detail::PlatformGuard guard;
  // Drops the answerer along with the log, unlike ClearMessageBoxLog.
  state() = MessageBoxState{};
}

int DefaultAnswer(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
      return IDCANCEL;
    case MB_YESNO:
      return IDNO;
    case MB_RETRYCANCEL:
      return IDCANCEL;
    default:
      return IDOK;
  }
}

}  // namespace win16

int MessageBox(HWND owner, const char* text, const char* caption, UINT style) {
  using namespace win16::detail;
  PlatformGuard guard;
  auto& s = win16::state();
  WindowManager& m = Manager();
  // Null strings become empty ones. The last field, the answer, starts at 0, which means "not
  // answered yet" until the fallback below.
  win16::MessageBoxRecord record{owner, caption ? caption : "", text ? text : "", style, 0};

  const HWND box = win16::BuildBox(owner, record.caption, record.text, style);
  // Remembers the owner's state so that an owner already disabled before the call stays disabled
  // after it.
  bool ownerWasEnabled = false;
  if (Window* o = Find(owner)) {
    ownerWasEnabled = o->enabled;
    o->enabled = false;
  }
  const HWND savedFocus = m.focus;
  if (box != 0) {
    SetFocusSilently(0);
    m.modal.push_back(box);
    Find(box)->shown = true;
    // One action answers the box; anything else, or no input at all, leaves it to the answerer.
    if (std::optional<win16::UserAction> action = WaitForInput()) {
      win16::ApplyAction(*action);
      // WaitForInput releases the lock, so windows may have changed or gone meanwhile; the box is
      // looked up again by handle.
      if (const Window* b = Find(box); b != nullptr && b->ended) record.answer = b->result;
    }
  }
  // The answerer runs while the box is still open and on the modal stack, and sees a record whose
  // answer is 0.
  if (record.answer == 0) record.answer = s.answerer ? s.answerer(record) : win16::DefaultAnswer(style);

  if (Find(box) != nullptr) Destroy(box);
  std::erase(m.modal, box);
  if (Window* o = Find(owner); o != nullptr && ownerWasEnabled) o->enabled = true;
  // Comes after Destroy, which clears the focus when it sits on a window being removed. A saved
  // window that has gone gives 0.
  SetFocusSilently(Find(savedFocus) != nullptr ? savedFocus : 0);
  s.log.push_back(record);
  return record.answer;
}
