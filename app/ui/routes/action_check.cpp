/*
 * Judges a requested action against one JSON snapshot of the windows and touches no window itself.
 * JudgeAction goes from the general to the particular: a dialog must be open, the action must be
 * meant for the modal window, a message box takes a branch of its own, and only then is the
 * control looked at. The first check that fails decides the refusal; a verdict without one lets
 * the action through. ScanKindOf reads the same kind of snapshot to tell which button of the
 * settings dialog is pressed, and repeats none of those checks.
 */
#include "app/ui/routes/action_check.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "driver/abi.h"
#include "win16/messages.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// The result points into `windows`, so callers keep that array in a local of their own for as long
// as they use the pointer.
const json* WindowByHandle(const json& windows, unsigned handle) {
  for (const json& w : windows) {
    if (w.value("handle", 0u) == handle) return &w;
  }
  return nullptr;
}

// Only direct children of `parent` match, and the first one wins where several share an id.
const json* ChildById(const json& windows, unsigned parent, int id) {
  for (const json& w : windows) {
    if (w.value("parent", 0u) == parent && w.value("id", 0) == id) return &w;
  }
  return nullptr;
}

bool IsClickable(const std::string& kind) {
  static const char* kinds[] = {"pushButton",  "defaultPushButton", "checkBox", "autoCheckBox",
                                "radioButton", "threeState",        "button"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* k) { return kind == k; });
}

constexpr const char* kAnswerFirst = "a message box is open: answer it first";

// No value means that the box takes the action. A box that is missing from "messageBoxes" falls
// out of the loop and is refused like an action of the wrong kind.
std::optional<std::string> JudgeMessageBox(const json& snapshot, unsigned box, const ActionRequest& action) {
  for (const json& b : snapshot.value("messageBoxes", json::array())) {
    if (b.value("handle", 0u) != box) continue;
    const json buttons = b.value("buttons", json::array());
    const auto has = [&](int id) {
      return std::any_of(buttons.begin(), buttons.end(),
                         [&](const json& button) { return button.value("id", 0) == id; });
    };
    switch (action.kind) {
      case ActionKind::Answer:
      case ActionKind::Click:
        if (has(action.id)) return std::nullopt;
        return "the message box has no button " + std::to_string(action.id);
      case ActionKind::Escape:
      case ActionKind::Close:
        // A box with nothing but OK can be dismissed without a Cancel button. The mask drops the
        // icon bits: style 0x30 gives 0, which is MB_OK, while 0x34 gives 4, a Yes/No box, which
        // is refused here.
        if (has(IDCANCEL) || (b.value("style", 0u) & MB_TYPEMASK) == MB_OK) return std::nullopt;
        return std::string("the message box has no Cancel button");
      case ActionKind::Enter:
        return std::nullopt;
      default:
        return kAnswerFirst;
    }
  }
  return std::string(kAnswerFirst);
}

// The button that Enter presses, as the window manager finds it: a focused push button holds the
// default role meanwhile; else the dialog's default button; else OK.
int EnterButton(const json& snapshot, unsigned dialog) {
  const json windows = snapshot.value("windows", json::array());
  const auto isPushButton = [](const json& w) {
    const std::string kind = w.value("kind", "");
    return kind == "pushButton" || kind == "defaultPushButton";
  };
  const json* focused = WindowByHandle(windows, snapshot.value("focus", 0u));
  // Focus on an edit field, or on a button of another window, does not count, and the search goes
  // on to the default button.
  if (focused && focused->value("parent", 0u) == dialog && isPushButton(*focused)) return focused->value("id", 0);
  for (const json& w : windows) {
    if (w.value("parent", 0u) == dialog && w.value("kind", "") == "defaultPushButton") return w.value("id", 0);
  }
  return IDOK;
}

}  // namespace

std::string ScanKindOf(const json& snapshot, unsigned modal, const ActionRequest& action) {
  const json windows = snapshot.value("windows", json::array());
  const json* dialog = WindowByHandle(windows, modal);
  if (!dialog || dialog->value("template", 0u) != driver::kSettingsDialogId) return "";
  // Kinds other than Click and Enter leave this at 0, which is not IDOK (1).
  int pressed = 0;
  if (action.kind == ActionKind::Click) pressed = action.id;
  if (action.kind == ActionKind::Enter) pressed = EnterButton(snapshot, modal);
  if (pressed == driver::kPrescanButton) return "prescan";
  if (pressed == IDOK) return "scan";
  return "";
}

ActionVerdict JudgeAction(const json& snapshot, const ActionRequest& action) {
  ActionVerdict verdict;
  verdict.modal = snapshot.value("modal", 0u);
  const json windows = snapshot.value("windows", json::array());
  const json* top = WindowByHandle(windows, verdict.modal);
  if (verdict.modal == 0 || top == nullptr) {
    verdict.refusal = "no dialog is open";
    verdict.code = RefusalCode::NoDialog;
    return verdict;
  }
  // Window 0 skips this test, so such an action goes to whichever window is modal.
  if (action.window != 0 && action.window != verdict.modal) {
    verdict.refusal = "window " + std::to_string(action.window) + " is not the active modal window";
    verdict.code = RefusalCode::NotOnTop;
    return verdict;
  }
  if (top->value("kind", "") == "messageBox") {
    verdict.refusal = JudgeMessageBox(snapshot, verdict.modal, action);
    // This compares the text, not the pointer, so the wording of kAnswerFirst is also the signal
    // for this code. A missing button gives another text and leaves the code at None.
    if (verdict.refusal == kAnswerFirst) verdict.code = RefusalCode::MessageBoxOpen;
    return verdict;
  }
  if (action.kind == ActionKind::Answer) {
    verdict.refusal = "no message box is open";
    return verdict;
  }
  if (action.kind == ActionKind::Close && (top->value("style", 0u) & WS_SYSMENU) == 0) {
    verdict.refusal = "the dialog has no system menu";
    verdict.code = RefusalCode::NoSystemMenu;
    return verdict;
  }
  // Escape, Enter and a permitted Close are accepted here, as they have no control to check.
  if (!TargetsControl(action.kind)) return verdict;

  const std::string id = std::to_string(action.id);
  const json* control = ChildById(windows, verdict.modal, action.id);
  if (control == nullptr) {
    verdict.refusal = "the dialog on top has no control " + id;
    return verdict;
  }
  const std::string kind = control->value("kind", "");
  // The kind is tested before the enabled state, so typing into a disabled button reports the
  // wrong kind. Focus has no kind test and needs only an enabled control.
  if (action.kind == ActionKind::Click && !IsClickable(kind)) {
    verdict.refusal = "control " + id + " is not a button";
  } else if (action.kind == ActionKind::Type && kind != "edit") {
    verdict.refusal = "control " + id + " is not an edit field";
  } else if (action.kind == ActionKind::Pick && kind != "comboBox") {
    verdict.refusal = "control " + id + " is not a combo box";
  } else if (action.kind == ActionKind::Scroll && kind != "horizontalScrollBar" && kind != "verticalScrollBar") {
    verdict.refusal = "control " + id + " is not a scroll bar";
  } else if (!control->value("enabled", false)) {
    verdict.refusal = "control " + id + " is disabled";
    verdict.code = RefusalCode::ControlDisabled;
  } else if (action.kind == ActionKind::Pick &&
             static_cast<std::size_t>(action.index) >= control->value("items", json::array()).size()) {
    // With three items, indexes 0 to 2 pass and 3 is refused. A negative index becomes a huge
    // unsigned number in the cast and ends here too.
    verdict.refusal = "combo box " + id + " has no item " + std::to_string(action.index);
  }
  return verdict;
}

}  // namespace app::ui
