/*
 * Applies simulated user actions to the modal window on top and logs the outcome. ApplyAction
 * hands an action either to the message box code or to ApplyToDialog, which checks the target
 * control, records the action, moves the focus and then sends the dialog the notifications a real
 * user would cause. A refusal is logged with its reason and changes no control. Dialog handlers
 * run inside these calls and may destroy windows, so code that goes on afterwards looks the
 * control up again by handle. ScriptInput supplies actions in order, with checks run between them.
 */
#include "win16/user/input.h"

#include "win16/messages.h"
#include "win16/user/window_internal.h"

namespace win16 {

using namespace detail;

namespace {

UserAction Make(ActionKind kind, INT16 id = 0) {
  UserAction action;
  action.kind = kind;
  action.id = id;
  return action;
}

// Puts a backslash before quotes and backslashes, so a"b comes out as "a\"b"; other characters,
// line breaks included, pass unchanged.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Holds a reference, so the action must outlive it. The call always returns false, which lets a
// caller log and leave in one statement.
class Refusal {
 public:
  explicit Refusal(const UserAction& action) : action_(action) {}
  bool operator()(std::string reason, InputRefusal why = InputRefusal::Other) const {
    RecordInput(action_, false, std::move(reason), why);
    return false;
  }

 private:
  const UserAction& action_;
};

// The control an action aims at, or the reason why it cannot take the action.
Window* Target(HWND dialog, const UserAction& action, ControlKind kind, const char* kindName, std::string& reason,
               InputRefusal& why) {
  // The tests run in order: existence, kind, enabled. ControlKind::None accepts a control of
  // whatever kind. `reason` is written only on failure, and only a disabled control changes `why`
  // from Other.
  why = InputRefusal::Other;
  Window* c = FindChild(dialog, action.id);
  if (c == nullptr) {
    reason = "no control " + std::to_string(action.id);
  } else if (kind != ControlKind::None && c->kind != kind) {
    reason = "control " + std::to_string(action.id) + " is not " + kindName;
  } else if (!c->enabled) {
    reason = "control " + std::to_string(action.id) + " is disabled";
    why = InputRefusal::Disabled;
  } else {
    return c;
  }
  return nullptr;
}

// The first match in the order of the dialog's children wins; 0 means there is none.
HWND DefaultPushButton(const Window& dialog) {
  for (HWND child : dialog.children) {
    const Window* c = Find(child);
    if (c != nullptr && c->kind == ControlKind::Button && (c->style & kButtonTypeMask) == BS_DEFPUSHBUTTON)
      return child;
  }
  return 0;
}

// A push button holds the default role while it has the focus, so Enter presses it and not the
// template's default button.
HWND FocusedPushButton(HWND dialog) {
  // Only a direct child of this dialog counts. With the focus on a check box or an edit field this
  // gives 0, and Enter falls back to the default button.
  const Window* c = Find(Manager().focus);
  if (c == nullptr || c->parent != dialog || c->kind != ControlKind::Button) return 0;
  const DWORD type = c->style & kButtonTypeMask;
  return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON ? c->handle : 0;
}

// True means that the command was delivered, whatever the dialog did with it.
bool Command(HWND dialog, WORD id, LPARAM lParam) {
  Dispatch(dialog, WM_COMMAND, id, lParam);
  return true;
}

// Each case makes its refusals first and records the action before it dispatches, so the log shows
// the action ahead of anything its handlers record.
bool ApplyToDialog(HWND dialog, Window& d, const UserAction& action, const Refusal& refuse) {
  std::string reason;
  InputRefusal why = InputRefusal::Other;
  switch (action.kind) {
    case ActionKind::Click: {
      Window* c = Target(dialog, action, ControlKind::Button, "a button", reason, why);
      if (c == nullptr) return refuse(reason, why);
      // A group box has the button kind too, so Target lets it through.
      if ((c->style & kButtonTypeMask) == BS_GROUPBOX) return refuse("a group box takes no clicks");
      const HWND button = c->handle;
      RecordInput(action, true, "");
      MoveFocus(button);
      // The focus change can run dialog code that removes the button. The click is already
      // recorded as applied, so that still returns true.
      c = Find(button);
      if (c == nullptr) return true;
      // Plain check boxes leave their mark to the dialog; only the automatic kinds set it themselves.
      const DWORD type = c->style & kButtonTypeMask;
      if (type == BS_AUTOCHECKBOX) c->checked = c->checked != 0 ? 0 : 1;
      // Cycles 0, 1, 2 and back to 0. The mark changes before BN_CLICKED, so the handler reads the
      // new state.
      if (type == BS_AUTO3STATE) c->checked = (c->checked + 1) % 3;
      Notify(button, BN_CLICKED);
      return true;
    }
    case ActionKind::Type: {
      Window* c = Target(dialog, action, ControlKind::Edit, "an edit field", reason, why);
      if (c == nullptr) return refuse(reason, why);
      const HWND edit = c->handle;
      RecordInput(action, true, "");
      MoveFocus(edit);
      c = Find(edit);
      if (c == nullptr) return true;
      // Replaces the whole text rather than inserting, and sends one EN_CHANGE however long the
      // text is.
      c->text = action.text;
      Notify(edit, EN_CHANGE);
      return true;
    }
    case ActionKind::Focus: {
      Window* c = Target(dialog, action, ControlKind::None, "", reason, why);
      if (c == nullptr) return refuse(reason, why);
      RecordInput(action, true, "");
      MoveFocus(c->handle);
      return true;
    }
    case ActionKind::Pick: {
      Window* c = Target(dialog, action, ControlKind::ComboBox, "a combo box", reason, why);
      if (c == nullptr) return refuse(reason, why);
      if (action.index < 0 || static_cast<std::size_t>(action.index) >= c->items.size()) {
        return refuse("combo box " + std::to_string(action.id) + " has no item " + std::to_string(action.index));
      }
      const HWND combo = c->handle;
      RecordInput(action, true, "");
      MoveFocus(combo);
      c = Find(combo);
      // Checked a second time because handlers run by the focus change may have shortened the
      // list.
      if (c == nullptr || static_cast<std::size_t>(action.index) >= c->items.size()) return true;
      c->selection = action.index;
      Notify(combo, CBN_SELCHANGE);
      return true;
    }
    // Codes beyond SB_THUMBTRACK, SB_ENDSCROLL itself among them, send a single message without
    // the closing one.
    case ActionKind::Scroll: {
      Window* c = Target(dialog, action, ControlKind::ScrollBar, "a scroll bar", reason, why);
      if (c == nullptr) return refuse(reason, why);
      if (action.code > SB_ENDSCROLL) return refuse("no scroll code " + std::to_string(action.code));
      const HWND bar = c->handle;
      // Parent and direction are read now because the bar may be gone once the focus has moved.
      const HWND parent = c->parent;
      const UINT message = (c->style & SBS_VERT) != 0 ? WM_VSCROLL : WM_HSCROLL;
      // Only these two codes carry a position; for the others the low word of lParam is 0.
      const bool thumb = action.code == SB_THUMBPOSITION || action.code == SB_THUMBTRACK;
      RecordInput(action, true, "");
      // A bar that is a tab stop takes the focus with the mouse press, before it scrolls: an edit
      // left for it hands in its text (EN_KILLFOCUS) ahead of the scroll notifications.
      if ((c->style & WS_TABSTOP) != 0) {
        MoveFocus(bar);
        if (Find(bar) == nullptr) return true;
      }
      // The bar does not move itself: the dialog sets its position in answer, as on the platform.
      Dispatch(parent, message, action.code, MAKELPARAM(static_cast<WORD>(thumb ? action.thumb : 0), bar));
      // A mouse ends every line, page and thumb action with SB_ENDSCROLL.
      if (action.code <= SB_THUMBTRACK && Find(bar) != nullptr)
        Dispatch(parent, message, SB_ENDSCROLL, MAKELPARAM(0, bar));
      return true;
    }
    // Needs no Cancel button: IDCANCEL goes out with a zero lParam. Close sends the same but
    // requires a system menu.
    case ActionKind::Escape:
      RecordInput(action, true, "");
      return Command(dialog, IDCANCEL, 0);
    case ActionKind::Close:
      if ((d.style & WS_SYSMENU) == 0) return refuse("the dialog has no system menu", InputRefusal::NoSystemMenu);
      RecordInput(action, true, "");
      return Command(dialog, IDCANCEL, 0);
    // Tries the focused push button, then the default one, then the child IDOK. With none of them
    // the dialog still gets IDOK, with a button handle of 0. The focus does not move.
    case ActionKind::Enter: {
      HWND button = FocusedPushButton(dialog);
      if (button == 0) button = DefaultPushButton(d);
      WORD id = IDOK;
      if (button != 0) {
        id = Find(button)->id;
      } else if (const Window* ok = FindChild(dialog, IDOK)) {
        button = ok->handle;
      }
      if (const Window* b = Find(button); b != nullptr && !b->enabled)
        return refuse("the default button is disabled", InputRefusal::Disabled);
      RecordInput(action, true, "");
      return Command(dialog, id, MAKELPARAM(button, BN_CLICKED));
    }
    case ActionKind::Answer:
      return refuse("no message box is open");
  }
  return refuse("unknown action");
}

}  // namespace

// Returns a copy bound to one window; the original stays as it was. A window of 0 means whichever
// modal window is on top.
UserAction UserAction::To(HWND target) const {
  UserAction copy = *this;
  copy.window = target;
  return copy;
}

UserAction Click(INT16 id) { return Make(ActionKind::Click, id); }

UserAction Type(INT16 id, std::string text) {
  UserAction action = Make(ActionKind::Type, id);
  action.text = std::move(text);
  return action;
}

UserAction Focus(INT16 id) { return Make(ActionKind::Focus, id); }

// The index is not checked here but against the combo box's items when the action is applied.
UserAction Pick(INT16 id, INT16 index) {
  UserAction action = Make(ActionKind::Pick, id);
  action.index = index;
  return action;
}

UserAction Scroll(INT16 id, WORD code, INT16 thumb) {
  UserAction action = Make(ActionKind::Scroll, id);
  action.code = code;
  action.thumb = thumb;
  return action;
}

UserAction Escape() { return Make(ActionKind::Escape); }
UserAction Enter() { return Make(ActionKind::Enter); }
UserAction Close() { return Make(ActionKind::Close); }
UserAction Answer(INT16 buttonId) { return Make(ActionKind::Answer, buttonId); }

// Gives the text of the call that builds the action, such as Type(12, "abc").To(7); the suffix
// appears only for a bound action.
std::string Describe(const UserAction& action) {
  const std::string id = std::to_string(action.id);
  std::string text;
  switch (action.kind) {
    case ActionKind::Click:
      text = "Click(" + id + ")";
      break;
    case ActionKind::Type:
      text = "Type(" + id + ", " + Quoted(action.text) + ")";
      break;
    case ActionKind::Focus:
      text = "Focus(" + id + ")";
      break;
    case ActionKind::Pick:
      text = "Pick(" + id + ", " + std::to_string(action.index) + ")";
      break;
    case ActionKind::Scroll:
      text = "Scroll(" + id + ", " + std::to_string(action.code) + ", " + std::to_string(action.thumb) + ")";
      break;
    case ActionKind::Escape:
      text = "Escape()";
      break;
    case ActionKind::Enter:
      text = "Enter()";
      break;
    case ActionKind::Close:
      text = "Close()";
      break;
    case ActionKind::Answer:
      text = "Answer(" + id + ")";
      break;
  }
  if (action.window != 0) text += ".To(" + std::to_string(action.window) + ")";
  return text;
}

// Only the pointer is stored, so the source must stay alive until another one replaces it.
void SetInputSource(InputSource* source) {
  PlatformGuard guard;
  Manager().input = source;
}

InputSource* CurrentInputSource() {
  PlatformGuard guard;
  return Manager().input;
}

ScopedInputSource::ScopedInputSource(InputSource* source) : previous_(CurrentInputSource()) { SetInputSource(source); }

// Nested scopes must end in reverse order, or an outer source is put back too early.
ScopedInputSource::~ScopedInputSource() { SetInputSource(previous_); }

bool ApplyAction(const UserAction& action) {
  PlatformGuard guard;
  const Refusal refuse(action);
  const auto& modal = Manager().modal;
  const HWND top = modal.empty() ? 0 : modal.back();
  Window* w = Find(top);
  if (w == nullptr) return refuse("no modal window is open");
  if (action.window != 0 && action.window != top) {
    return refuse("window " + std::to_string(action.window) + " is not the active modal window",
                  InputRefusal::NotOnTop);
  }
  if (w->isMessageBox) {
    std::string reason;
    // Recorded after the call, unlike dialog actions, because only the call tells whether the box
    // takes the action.
    if (!ApplyToMessageBox(*w, action, reason)) return refuse(reason);
    RecordInput(action, true, "");
    return true;
  }
  return ApplyToDialog(top, *w, action, refuse);
}

// Refers to the live log: later actions add to it and ClearInputLog empties it.
const std::vector<InputRecord>& InputLog() { return Manager().inputLog; }

void ClearInputLog() {
  PlatformGuard guard;
  Manager().inputLog.clear();
}

Expectation Expect(std::function<void()> check) { return Expectation{std::move(check)}; }

ScriptInput::ScriptInput(std::initializer_list<Step> steps) : steps_(steps) {}
ScriptInput::ScriptInput(std::vector<Step> steps) : steps_(std::move(steps)) {}

// Also works on a script that has run out: the next call of Next picks up the added step.
void ScriptInput::Add(Step step) { steps_.push_back(std::move(step)); }

std::optional<UserAction> ScriptInput::Next() {
  while (next_ < steps_.size()) {
    // The position advances before a check runs, so a check that throws is not repeated. For the
    // steps check, Click(1), check, the first call runs one check and returns the click; the last
    // check runs only when Next is called again.
    Step& step = steps_[next_++];
    if (auto* action = std::get_if<UserAction>(&step)) return *action;
    if (auto& check = std::get<Expectation>(step).check) check();
  }
  return std::nullopt;
}

}  // namespace win16
