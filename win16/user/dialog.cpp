// Modal dialogs from the module's templates.
#include <vector>

#include "win16/kernel/resource.h"
#include "win16/messages.h"
#include "win16/user/dialog_template.h"
#include "win16/user/dialog_units.h"
#include "win16/user/user.h"
#include "win16/user/window_internal.h"

using namespace win16;
using namespace win16::detail;

namespace {

constexpr INT16 kDialogFailed = -1;

// Parses a dialog resource into a template that owns its strings and bytes, which is why the
// resource can be released before the template is used.
std::optional<DialogTemplate> LoadTemplate(HINSTANCE instance, WORD templateId) {
  const HRSRC resource = FindResource(instance, templateId, RT_DIALOG);
  if (resource == 0) return std::nullopt;
  const HGLOBAL loaded = LoadResource(instance, resource);
  if (loaded == 0) return std::nullopt;
  std::optional<DialogTemplate> parsed;
  if (const void* bytes = LockResource(loaded)) {
    // The resource size bounds the span, and with it every read of the parser.
    parsed = ParseDialogTemplate({static_cast<const BYTE*>(bytes), SizeofResource(instance, resource)});
    UnlockResource(loaded);
  }
  // Reached with or without a successful lock or parse, so each loaded resource is released once.
  FreeResource(loaded);
  return parsed;
}

// Builds the dialog and its controls, hidden; 0 when a control's class is unknown.
HWND BuildDialog(const DialogTemplate& t, WORD templateId, HWND owner, DLGPROC procedure) {
  Window dialog;
  dialog.isDialog = true;
  // "#32770" is the platform's own class name for dialogs, used when the template names none.
  dialog.className = t.className.empty() ? "#32770" : t.className;
  dialog.templateId = templateId;
  dialog.dialogProcedure = procedure;
  dialog.style = t.style;
  dialog.text = t.caption;
  dialog.enabled = (t.style & WS_DISABLED) == 0;
  // A dialog is placed relative to its owner's client area, which starts at the owner's corner.
  int originX = 0, originY = 0;
  if (const Window* o = Find(owner)) {
    dialog.owner = owner;
    std::tie(originX, originY) = ScreenOrigin(*o);
  }
  // With an owner whose origin is at x = 100, a template x of 40 gives 100 + 40 * 6 / 4 = 160.
  // Without an owner the origin is 0, 0.
  dialog.x = static_cast<INT16>(originX + DialogUnitsToPixelsX(t.x));
  dialog.y = static_cast<INT16>(originY + DialogUnitsToPixelsY(t.y));
  dialog.width = DialogUnitsToPixelsX(t.cx);
  dialog.height = DialogUnitsToPixelsY(t.cy);
  // The dialog goes in before its controls because each of them needs its handle as parent.
  const HWND handle = Insert(std::move(dialog));
  if (handle == 0) return 0;

  for (const DialogItemTemplate& item : t.items) {
    Window control;
    // The platform's control classes come before registered ones, so a registered class of the
    // same name is not considered here.
    if (auto platformClass = ControlClass(item.className)) {
      control.className = platformClass->first;
      control.kind = platformClass->second;
    } else if (Manager().classes.count(item.className) != 0) {
      // Takes the spelling of the registered key, not that of the template.
      control.className = Manager().classes.find(item.className)->first;
    } else {
      // The platform refuses a dialog whose control class does not exist; nothing was sent yet.
      for (HWND child : Find(handle)->children) Manager().windows.erase(child);
      // The dialog goes last, since the loop above still reads its list of children.
      Manager().windows.erase(handle);
      return 0;
    }
    control.parent = handle;
    control.id = item.id;
    control.style = item.style;
    control.text = item.text;
    // Unlike the dialog's position, a control's stays relative to its parent, so no origin is
    // added.
    control.x = DialogUnitsToPixelsX(item.x);
    control.y = DialogUnitsToPixelsY(item.y);
    control.width = DialogUnitsToPixelsX(item.cx);
    control.height = DialogUnitsToPixelsY(item.cy);
    control.enabled = (item.style & WS_DISABLED) == 0;
    if (Insert(std::move(control)) == 0) {
      Destroy(handle);
      return 0;
    }
  }
  return handle;
}

// The control that WM_INITDIALOG proposes for the focus: the first enabled tab stop.
HWND FirstTabStop(HWND dialog) {
  const Window* d = Find(dialog);
  if (d == nullptr) return 0;
  for (HWND child : d->children) {
    const Window* c = Find(child);
    if (c != nullptr && (c->style & WS_TABSTOP) != 0 && c->enabled && (c->style & WS_VISIBLE) != 0) return child;
  }
  return 0;
}

// Runs one dialog from WM_INITDIALOG to its destruction, and nests when a procedure opens another
// dialog. `record` is an index and not a reference, because nested dialogs append to `m.dialogs`
// and may move its storage.
INT16 RunDialog(HWND dialog, HWND owner, LPARAM parameter, std::size_t record) {
  WindowManager& m = Manager();
  bool ownerWasEnabled = false;
  if (Window* o = Find(owner)) {
    // Remembered so that an owner that was already disabled stays disabled afterwards.
    ownerWasEnabled = o->enabled;
    o->enabled = false;
  }
  const HWND savedFocus = m.focus;
  // Clearing the focus lets the code after WM_INITDIALOG see whether the procedure has set one
  // itself.
  SetFocusSilently(0);
  // ApplyAction delivers to the last entry, so the dialog must be on the stack before any input is
  // taken.
  m.modal.push_back(dialog);

  const HWND first = FirstTabStop(dialog);
  const LRESULT wantsFocus = Dispatch(dialog, WM_INITDIALOG, first, parameter);
  // The procedure may already have ended or destroyed the dialog in WM_INITDIALOG. It is then
  // never marked as shown, and the loop below finishes without asking for input.
  if (Window* d = Find(dialog); d != nullptr && !d->ended) {
    d->shown = true;
    if (record < m.dialogs.size()) m.dialogs[record].shown = true;
    // The proposed control gets the focus only if the procedure answered nonzero, the control
    // still exists and no focus was set meanwhile.
    if (wantsFocus != 0 && Find(first) != nullptr && m.focus == 0) MoveFocus(first);
  }

  // Stays -1 when the dialog is destroyed without EndDialog or when the input runs out.
  INT16 result = kDialogFailed;
  // The dialog is looked up again after every action: its own procedure, or one of a dialog nested
  // inside it, may have ended or destroyed it.
  for (;;) {
    Window* d = Find(dialog);
    if (d == nullptr) break;
    if (d->ended) {
      result = d->result;
      break;
    }
    std::optional<UserAction> action = WaitForInput();
    if (!action) {
      if (record < m.dialogs.size()) m.dialogs[record].ranDry = true;
      break;
    }
    ApplyAction(*action);
  }

  if (Find(dialog) != nullptr) Destroy(dialog);
  // Removed by value and not by popping the last entry, so the right dialog goes wherever it
  // stands in the stack.
  std::erase(m.modal, dialog);
  if (Window* o = Find(owner); o != nullptr && ownerWasEnabled) o->enabled = true;
  // The window that had the focus may have been destroyed while the dialog ran; the focus is then
  // left empty.
  SetFocusSilently(Find(savedFocus) != nullptr ? savedFocus : 0);
  if (record < m.dialogs.size()) m.dialogs[record].result = result;
  return result;
}

}  // namespace

INT16 DialogBox(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure) {
  return DialogBoxParam(instance, templateId, owner, procedure, 0);
}

INT16 DialogBoxParam(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM parameter) {
  PlatformGuard guard;
  const std::optional<DialogTemplate> parsed = LoadTemplate(instance, templateId);
  if (!parsed) return kDialogFailed;
  const HWND dialog = BuildDialog(*parsed, templateId, owner, procedure);
  if (dialog == 0) return kDialogFailed;
  // The record is added before the dialog runs, so an outer dialog stands ahead of those opened
  // inside it.
  Manager().dialogs.push_back(DialogRecord{templateId, dialog, false, false, kDialogFailed});
  return RunDialog(dialog, owner, parameter, Manager().dialogs.size() - 1);
}

void EndDialog(HWND dialog, INT16 result) {
  PlatformGuard guard;
  Window* d = Find(dialog);
  if (d == nullptr || !d->isDialog) return;
  // Only marks the dialog: RunDialog sees the mark on its next round and destroys the window. The
  // calling procedure can therefore go on using the dialog, and a second call before that replaces
  // the result.
  d->ended = true;
  d->result = result;
}
