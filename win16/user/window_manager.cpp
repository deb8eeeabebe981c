/*
 * Keeps one process-wide table of windows, keyed by handle, and moves messages between them.
 * Callers insert a window, look it up by handle and dispatch to it; Dispatch picks the dialog
 * procedure, a registered class procedure or the built-in control handling. Procedures may call
 * back in here, which is why destruction runs in passes and focus is checked again after a
 * notification. The public functions that change this state hold a recursive lock through a guard,
 * and WaitForInput gives that lock up while an input source blocks.
 */
#include "win16/user/window_manager.h"

#include <algorithm>
#include <cctype>

#include "win16/messages.h"
#include "win16/user/focus.h"
#include "win16/user/window_internal.h"

namespace win16 {
namespace detail {
namespace {

// Per thread, the number of PlatformGuard objects alive; WaitForInput must unlock the recursive
// mutex exactly that many times. Locks taken directly on PlatformLock() are not counted.
thread_local int tGuardDepth = 0;

struct PlatformClass {
  const char* name;
  ControlKind kind;
};

constexpr PlatformClass kPlatformClasses[] = {
    {"Button", ControlKind::Button},   {"Edit", ControlKind::Edit},           {"Static", ControlKind::Static},
    {"ListBox", ControlKind::ListBox}, {"ScrollBar", ControlKind::ScrollBar}, {"ComboBox", ControlKind::ComboBox},
};

// Appends the window, its children, then the windows it owns, depth first, so a parent precedes
// its children. The dying mark keeps a window from being collected twice, and it makes a repeated
// Destroy from inside a WM_DESTROY handler find an empty tree and return.
void CollectTree(HWND window, std::vector<HWND>& out) {
  Window* w = Find(window);
  if (w == nullptr || w->dying) return;
  w->dying = true;
  out.push_back(window);
  const std::vector<HWND> children = w->children;
  for (HWND child : children) CollectTree(child, out);
  std::vector<HWND> owned;
  for (const auto& [handle, other] : Manager().windows) {
    // An owned window that also has a parent is left to its parent's child list.
    if (other.owner == window && other.parent == 0) owned.push_back(handle);
  }
  for (HWND o : owned) CollectTree(o, out);
}

}  // namespace

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters because tolower is undefined for negative char values other than
           // EOF.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Orders the class map so that "Page" and "PAGE" are one key, in agreement with EqualNoCase.
bool NoCase::operator()(const std::string& a, const std::string& b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
  });
}

WindowManager& Manager() {
  static WindowManager instance;
  return instance;
}

// Hides windows marked destroying but still returns dying ones. The pointer stays valid while
// other windows are inserted, but not once this window is erased, so look it up again after
// running a procedure.
Window* Find(HWND window) {
  if (window == 0) return nullptr;
  auto& windows = Manager().windows;
  auto it = windows.find(window);
  if (it == windows.end() || it->second.destroying) return nullptr;
  return &it->second;
}

Window* FindChild(HWND parent, INT16 id) {
  Window* p = Find(parent);
  if (p == nullptr) return nullptr;
  for (HWND child : p->children) {
    // Searches direct children only, and the earliest created wins when ids repeat. Ids are stored
    // unsigned, so -1 matches a stored 0xFFFF.
    Window* c = Find(child);
    if (c != nullptr && c->id == static_cast<WORD>(id)) return c;
  }
  return nullptr;
}

std::optional<std::pair<std::string, ControlKind>> ControlClass(const std::string& name) {
  for (const PlatformClass& c : kPlatformClasses) {
    if (EqualNoCase(name, c.name)) return std::make_pair(std::string(c.name), c.kind);
  }
  return std::nullopt;
}

HWND Insert(Window window) {
  WindowManager& m = Manager();
  // Handles count upwards and are not reused soon, so a loop that still holds the handle of a
  // destroyed dialog cannot mistake a newer window for it.
  for (int tries = 0; tries < 0x10000; ++tries) {
    HWND candidate = m.nextHandle;
    m.nextHandle = static_cast<HWND>(m.nextHandle + 1);
    // After a wrap, counting restarts at 0x0100, and handles still in the table are skipped.
    if (m.nextHandle < 0x0100) m.nextHandle = 0x0100;
    if (candidate < 0x0100 || m.windows.count(candidate) != 0) continue;
    window.handle = candidate;
    const HWND parent = window.parent;
    m.windows.emplace(candidate, std::move(window));
    if (Window* p = Find(parent)) p->children.push_back(candidate);
    return candidate;
  }
  return 0;
}

void Destroy(HWND window) {
  std::vector<HWND> tree;
  CollectTree(window, tree);
  if (tree.empty()) return;
  WindowManager& m = Manager();
  // The platform sends WM_DESTROY to a window before its children; the windows stay findable until
  // every one of them had its message, so procedures can still look at their controls.
  for (HWND h : tree) {
    // An earlier handler may have changed the table, so each handle is checked before use.
    if (m.windows.count(h) == 0) continue;
    Dispatch(h, WM_DESTROY, 0, 0);
  }
  // Marking the whole tree before erasing makes Find fail for parents inside it, so the next pass
  // unlinks handles only from a parent that survives.
  for (HWND h : tree) {
    auto it = m.windows.find(h);
    if (it != m.windows.end()) it->second.destroying = true;
  }
  for (HWND h : tree) {
    auto it = m.windows.find(h);
    if (it == m.windows.end()) continue;
    if (Window* p = Find(it->second.parent)) std::erase(p->children, h);
    // Focus is cleared directly, so no EN_KILLFOCUS goes out for a window being erased.
    if (m.focus == h) m.focus = 0;
    std::erase(m.modal, h);
    m.windows.erase(it);
  }
}

LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(window);
  if (w == nullptr) {
    // WM_DESTROY reaches windows that Destroy has already marked.
    auto it = Manager().windows.find(window);
    if (it == Manager().windows.end() || message != WM_DESTROY) return 0;
    w = &it->second;
  }
  if (w->isDialog) {
    // Copied first, since the procedure may destroy its own window and leave w dangling.
    DLGPROC procedure = w->dialogProcedure;
    return procedure != nullptr ? procedure(window, message, wParam, lParam) : 0;
  }
  if (w->kind == ControlKind::None && !w->isMessageBox) {
    auto it = Manager().classes.find(w->className);
    if (it == Manager().classes.end()) return 0;
    WindowProcedure procedure = it->second;  // the procedure may replace its class
    return procedure(window, message, wParam, lParam);
  }
  if (message == WM_DESTROY) return 0;
  return ControlMessage(*w, message, wParam, lParam, nullptr);
}

void Notify(HWND control, WORD code) {
  Window* c = Find(control);
  if (c == nullptr || c->parent == 0) return;
  // The id travels in wParam; lParam holds the control's handle in its low word and the code in
  // its high word.
  Dispatch(c->parent, WM_COMMAND, c->id, MAKELPARAM(control, code));
}

void SetFocusSilently(HWND to) { Manager().focus = to; }

void MoveFocus(HWND to) {
  WindowManager& m = Manager();
  const HWND from = m.focus;
  if (from == to) return;
  // The new focus is stored before any notification, so an EN_KILLFOCUS handler that asks for the
  // focus already sees the target. If that handler destroys the target, Destroy zeroes the focus
  // and the check below stops the move.
  m.focus = to;
  Window* old = Find(from);
  if (old != nullptr && old->kind == ControlKind::Edit) Notify(from, EN_KILLFOCUS);
  // The kill notification may have moved the focus elsewhere; the platform then gives up this move.
  if (m.focus != to) return;
  Window* now = Find(to);
  if (now != nullptr && now->kind == ControlKind::Edit) Notify(to, EN_SETFOCUS);
}

std::pair<int, int> ScreenOrigin(const Window& window) {
  int x = window.x;
  int y = window.y;
  HWND parent = window.parent;
  // Adds up parent offsets in int: a control at (10, 20) in a dialog at (100, 50) gives (110, 70).
  // Owners do not contribute, and the depth limit ends the walk if parent links form a cycle.
  for (int depth = 0; parent != 0 && depth < 64; ++depth) {
    const Window* p = Find(parent);
    if (p == nullptr) break;
    x += p->x;
    y += p->y;
    parent = p->parent;
  }
  return {x, y};
}

void RecordInput(const UserAction& action, bool taken, std::string reason, InputRefusal refusal) {
  Manager().inputLog.push_back(InputRecord{action, taken, std::move(reason), refusal});
}

std::optional<UserAction> WaitForInput() {
  InputSource* source = Manager().input;
  if (source == nullptr) return std::nullopt;
  std::recursive_mutex& lock = PlatformLock();
  const int depth = tGuardDepth;
  for (int i = 0; i < depth; ++i) lock.unlock();
  // Guards taken inside Next() start counting from zero, so a nested wait releases only its own
  // locks.
  tGuardDepth = 0;
  std::optional<UserAction> action;
  try {
    action = source->Next();
  } catch (...) {
    // The caller's guards will still unlock during unwinding, so the locks and the count must be
    // restored before rethrowing.
    for (int i = 0; i < depth; ++i) lock.lock();
    tGuardDepth = depth;
    throw;
  }
  for (int i = 0; i < depth; ++i) lock.lock();
  tGuardDepth = depth;
  // Other threads may have changed or destroyed windows during the wait, so window pointers
  // obtained before it must be looked up again.
  return action;
}

PlatformGuard::PlatformGuard() {
  PlatformLock().lock();
  ++tGuardDepth;
}

PlatformGuard::~PlatformGuard() {
  --tGuardDepth;
  PlatformLock().unlock();
}

}  // namespace detail

using namespace detail;

BOOL RegisterWindowClass(const std::string& name, WindowProcedure procedure) {
  PlatformGuard guard;
  if (name.empty() || ControlClass(name) || EqualNoCase(name, "MessageBox") || !procedure) return FALSE;
  Manager().classes[name] = std::move(procedure);
  return TRUE;
}

void SetWindowData(HWND window, std::shared_ptr<void> data) {
  PlatformGuard guard;
  if (Window* w = Find(window)) w->data = std::move(data);
}

std::shared_ptr<void> GetWindowData(HWND window) {
  PlatformGuard guard;
  Window* w = Find(window);
  // The returned pointer shares ownership, so the data outlives the window while a caller holds
  // it.
  return w != nullptr ? w->data : nullptr;
}

void SetScreenSize(INT16 width, INT16 height) {
  PlatformGuard guard;
  Manager().screenWidth = width;
  Manager().screenHeight = height;
}

const std::vector<DialogRecord>& DialogLog() { return Manager().dialogs; }

HWND ActiveModalWindow() {
  PlatformGuard guard;
  const auto& modal = Manager().modal;
  return modal.empty() ? 0 : modal.back();
}

bool IsWindowShown(HWND window) {
  PlatformGuard guard;
  const Window* w = Find(window);
  if (w == nullptr) return false;
  if (w->isDialog || w->isMessageBox) return w->shown;
  // Only the window's own style counts; a visible control in a dialog not yet shown still yields
  // true.
  return (w->style & WS_VISIBLE) != 0;
}

std::recursive_mutex& PlatformLock() {
  static std::recursive_mutex lock;
  return lock;
}

void ResetWindows() {
  PlatformGuard guard;
  // Replaces the state wholesale, without sending WM_DESTROY. Numbering restarts at 0x0100, so
  // handles kept from before may later name different windows.
  Manager() = WindowManager{};
}

void ResetFocus() {
  PlatformGuard guard;
  Manager().focus = 0;
}

}  // namespace win16

HWND GetFocus() {
  win16::detail::PlatformGuard guard;
  return win16::detail::Manager().focus;
}

HWND SetFocus(HWND window) {
  using namespace win16::detail;
  PlatformGuard guard;
  const HWND previous = Manager().focus;
  // An unknown handle leaves the focus alone and returns 0, the same value as when nothing had the
  // focus; passing 0 clears it.
  if (window != 0 && Find(window) == nullptr) return 0;
  MoveFocus(window);
  return previous;
}
