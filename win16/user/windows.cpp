// The platform's calls on windows: lookup, text, enabling, geometry, creation and destruction.
#include <algorithm>
#include <cstring>

#include "win16/messages.h"
#include "win16/user/user.h"
#include "win16/user/window_internal.h"

using namespace win16::detail;

namespace {

// Copies at most size - 1 characters and a NUL; the count copied.
INT16 CopyText(const std::string& text, char* buffer, INT16 size) {
  // Rejecting a size of 0 or less here keeps size - 1 from turning into a huge unsigned value in
  // the conversion below. In that case the buffer is left untouched, without even a NUL.
  if (buffer == nullptr || size <= 0) return 0;
  // With size 4, "Cancel" is cut to "Can" plus the NUL and 3 is returned; the NUL is not counted.
  const std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<INT16>(length);
}

// Climbs from the focused window through its parents, so it is true for the window itself and for
// an ancestor of the focus. Owners are not followed: focus in an owned dialog does not count as
// focus in its owner.
bool ContainsFocus(HWND window) {
  for (HWND h = Manager().focus; h != 0;) {
    if (h == window) return true;
    const Window* w = Find(h);
    if (w == nullptr) return false;
    h = w->parent;
  }
  return false;
}

}  // namespace

BOOL IsWindow(HWND window) {
  PlatformGuard guard;
  return Find(window) != nullptr ? TRUE : FALSE;
}

HWND GetParent(HWND window) {
  PlatformGuard guard;
  const Window* w = Find(window);
  if (w == nullptr) return 0;
  // A child answers with its parent; a top-level window has no parent and answers with its owner,
  // which may be 0.
  return w->parent != 0 ? w->parent : w->owner;
}

HWND GetDlgItem(HWND dialog, INT16 id) {
  PlatformGuard guard;
  const Window* c = FindChild(dialog, id);
  return c != nullptr ? c->handle : 0;
}

INT16 GetDlgCtrlID(HWND window) {
  PlatformGuard guard;
  const Window* w = Find(window);
  return w != nullptr ? static_cast<INT16>(w->id) : 0;
}

void SetWindowText(HWND window, const char* text) {
  PlatformGuard guard;
  // A null text empties the window's text; an unknown handle changes nothing.
  if (Window* w = Find(window)) w->text = text != nullptr ? text : "";
}

INT16 GetWindowText(HWND window, char* buffer, INT16 size) {
  PlatformGuard guard;
  const Window* w = Find(window);
  // Copying an empty text still terminates the caller's buffer, so it holds a valid string even
  // when the window is unknown.
  if (w == nullptr) return CopyText("", buffer, size);
  return CopyText(w->text, buffer, size);
}

void SetDlgItemText(HWND dialog, INT16 id, const char* text) {
  PlatformGuard guard;
  if (Window* c = FindChild(dialog, id)) c->text = text != nullptr ? text : "";
}

INT16 GetDlgItemText(HWND dialog, INT16 id, char* buffer, INT16 size) {
  PlatformGuard guard;
  const Window* c = FindChild(dialog, id);
  return CopyText(c != nullptr ? c->text : std::string(), buffer, size);
}

BOOL EnableWindow(HWND window, BOOL enable) {
  PlatformGuard guard;
  Window* w = Find(window);
  if (w == nullptr) return FALSE;
  // Taken before the change, because the caller gets the previous state: TRUE if the window was
  // disabled, whatever it is now.
  const BOOL wasDisabled = w->enabled ? FALSE : TRUE;
  w->enabled = enable != FALSE;
  // A window that is switched off cannot keep the focus; the platform takes it away, and an edit
  // losing it tells its dialog as always.
  if (!w->enabled && ContainsFocus(window)) MoveFocus(0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  PlatformGuard guard;
  const Window* w = Find(window);
  return w != nullptr && w->enabled ? TRUE : FALSE;
}

void MoveWindow(HWND window, INT16 x, INT16 y, INT16 width, INT16 height, BOOL) {
  PlatformGuard guard;
  Window* w = Find(window);
  if (w == nullptr) return;
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
}

void GetWindowRect(HWND window, RECT* rect) {
  PlatformGuard guard;
  if (rect == nullptr) return;
  const Window* w = Find(window);
  if (w == nullptr) {
    *rect = RECT{0, 0, 0, 0};
    return;
  }
  // The stored position has to be turned into a screen position first. Right and bottom are origin
  // plus size: an 80 x 20 window at (100, 50) gives 100, 50, 180, 70.
  const auto [x, y] = ScreenOrigin(*w);
  *rect = RECT{static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(x + w->width),
               static_cast<INT16>(y + w->height)};
}

void GetClientRect(HWND window, RECT* rect) {
  PlatformGuard guard;
  if (rect == nullptr) return;
  const Window* w = Find(window);
  *rect = w != nullptr ? RECT{0, 0, w->width, w->height} : RECT{0, 0, 0, 0};
}

INT16 GetSystemMetrics(INT16 index) {
  PlatformGuard guard;
  const WindowManager& m = Manager();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
      return m.screenWidth;
    case SM_CYSCREEN:
      return m.screenHeight;
    // The full-screen client area lies below one caption bar.
    case SM_CYFULLSCREEN:
      // At the initial height of 480 this gives 460; the lower bound of 0 keeps a screen under 20
      // high from yielding a negative height.
      return static_cast<INT16>(std::max(0, m.screenHeight - 20));
    default:
      return 0;
  }
}

HWND CreateWindow(const char* className, const char* text, DWORD style, INT16 x, INT16 y, INT16 width, INT16 height,
                  HWND parent, INT16 id, HINSTANCE) {
  PlatformGuard guard;
  if (className == nullptr) return 0;
  Window w;
  // Control classes are looked up first, then the caller's registered ones; a name found in
  // neither creates no window.
  if (auto control = ControlClass(className)) {
    w.className = control->first;
    w.kind = control->second;
  } else if (Manager().classes.count(className) != 0) {
    // Takes the registered spelling from the map's key rather than the one passed in.
    w.className = Manager().classes.find(className)->first;
  } else {
    return 0;
  }
  // A child needs an existing parent or creation fails, and only a child receives the id. For a
  // top-level window an unknown parent handle merely means no owner.
  if ((style & WS_CHILD) != 0) {
    if (Find(parent) == nullptr) return 0;
    w.parent = parent;
    w.id = static_cast<WORD>(id);
  } else {
    w.owner = Find(parent) != nullptr ? parent : 0;
  }
  w.text = text != nullptr ? text : "";
  w.style = style;
  w.x = x;
  w.y = y;
  w.width = width;
  w.height = height;
  w.enabled = (style & WS_DISABLED) == 0;
  return Insert(std::move(w));
}

BOOL DestroyWindow(HWND window) {
  PlatformGuard guard;
  // Checked first so that an unknown or already destroyed handle reports FALSE.
  if (Find(window) == nullptr) return FALSE;
  Destroy(window);
  return TRUE;
}
