// The controls' own handling of messages (texts, combo box lists), scroll bars and check marks.
#include <algorithm>
#include <cstring>

#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/user.h"
#include "win16/user/window_internal.h"

using namespace win16::detail;

namespace {

// Items are addressed through INT16, so with 0x7FFF entries the highest index is 0x7FFE and even
// the count still fits a positive INT16.
constexpr std::size_t kMaxComboItems = 0x7FFF;

// A text handed as lParam: a flat pointer, or in the 32-bit form a far address that must lie, up to
// and including its NUL, inside one registered segment.
std::optional<std::string> TextArgument(LPARAM lParam, const void* pointer) {
  // The flat pointer wins over lParam and is read up to its NUL without any segment check.
  if (pointer != nullptr) return std::string(static_cast<const char*>(pointer));
  if (lParam == 0) return std::nullopt;
  std::string text;
  // The text is resolved byte by byte because its length is unknown until the NUL turns up. A byte
  // outside the segment ends the search with no text, and what was gathered so far is dropped.
  for (DWORD offset = 0; offset < win16::kMaxSegmentSize; ++offset) {
    const FARADDR address = MAKELP(SELECTOROF(static_cast<FARADDR>(lParam)),
                                   static_cast<WORD>(OFFSETOF(static_cast<FARADDR>(lParam)) + offset));
    // Keeps the offset from wrapping to the start of the segment. A text at offset 0xFFF0 may use
    // the 16 bytes up to 0xFFFF; the next step would be 0x10000 and gives no text.
    if (OFFSETOF(static_cast<FARADDR>(lParam)) + offset > 0xFFFF) return std::nullopt;
    const char* c = static_cast<const char*>(win16::ResolveFarAddress(address, 1));
    if (c == nullptr) return std::nullopt;
    if (*c == '\0') return text;
    text.push_back(*c);
  }
  return std::nullopt;
}

// Where a result text of `length` bytes goes. The flat pointer form trusts the caller's buffer, as
// the platform does for CB_GETLBTEXT; the far form is checked against its segment.
char* OutputBuffer(LPARAM lParam, const void* pointer, DWORD length) {
  if (pointer != nullptr) return static_cast<char*>(const_cast<void*>(pointer));
  if (lParam == 0) return nullptr;
  return static_cast<char*>(win16::ResolveFarAddress(static_cast<FARADDR>(lParam), length));
}

// Copies at most size - 1 bytes and ends them with a NUL; the result counts the bytes without it.
// With "Hello" and size 4 the buffer gets "Hel" and the answer is 3.
LRESULT CopyOut(const std::string& text, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  const std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return static_cast<LRESULT>(length);
}

bool LessNoCase(const std::string& a, const std::string& b) { return NoCase{}(a, b); }

// Keeps `items` and `selection` in step: every case that adds or removes an item also moves the
// selection, so that it stays on the same item or becomes -1.
LRESULT ComboMessage(Window& combo, UINT message, WPARAM wParam, LPARAM lParam, const void* pointer) {
  auto& items = combo.items;
  // The index arrives as an unsigned word, so 0xFFFF turns into -1 here, which CB_INSERTSTRING and
  // CB_SETCURSEL rely on.
  const INT16 index = static_cast<INT16>(wParam);
  const bool valid = index >= 0 && static_cast<std::size_t>(index) < items.size();
  switch (message) {
    case CB_RESETCONTENT:
      items.clear();
      combo.selection = -1;
      return 0;
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      const auto text = TextArgument(lParam, pointer);
      if (!text || items.size() >= kMaxComboItems) return CB_ERR;
      std::size_t at = items.size();
      if (message == CB_INSERTSTRING) {
        if (index != -1) {
          // An index equal to the size is allowed and appends; -1 has already been taken as "at
          // the end". An inserted item goes where the caller says, even in a list with CBS_SORT.
          if (index < 0 || static_cast<std::size_t>(index) > items.size()) return CB_ERR;
          at = static_cast<std::size_t>(index);
        }
      } else if ((combo.style & CBS_SORT) != 0) {
        // upper_bound finds the first item that sorts after the new text, so a text equal to
        // existing ones lands behind them. The search needs the list to be in NoCase order
        // already.
        at = static_cast<std::size_t>(std::upper_bound(items.begin(), items.end(), *text, LessNoCase) - items.begin());
      }
      items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), *text);
      // An item put at or before the selected one pushes it down. With selection 2, an insertion
      // at 1 makes it 3, while one at 3 leaves it at 2.
      if (combo.selection >= 0 && static_cast<std::size_t>(combo.selection) >= at) ++combo.selection;
      return static_cast<LRESULT>(at);
    }
    case CB_DELETESTRING:
      if (!valid) return CB_ERR;
      items.erase(items.begin() + index);
      // Deleting the selected item leaves nothing selected rather than choosing its neighbour;
      // deleting an earlier one moves the index down, so selection 3 becomes 2 after item 1 goes.
      if (combo.selection == index) {
        combo.selection = -1;
      } else if (combo.selection > index) {
        --combo.selection;
      }
      return static_cast<LRESULT>(items.size());
    case CB_GETCOUNT:
      return static_cast<LRESULT>(items.size());
    case CB_GETCURSEL:
      return combo.selection >= 0 ? combo.selection : CB_ERR;
    case CB_SETCURSEL:
      // -1 or an index past the end clears the selection, and the platform answers CB_ERR for both.
      if (!valid) {
        combo.selection = -1;
        return CB_ERR;
      }
      combo.selection = index;
      return index;
    case CB_GETLBTEXTLEN:
      return valid ? static_cast<LRESULT>(items[index].size()) : CB_ERR;
    case CB_GETLBTEXT: {
      if (!valid) return CB_ERR;
      const std::string& text = items[index];
      // One byte more than the text is asked for, so the segment check covers the NUL as well.
      char* buffer = OutputBuffer(lParam, pointer, static_cast<DWORD>(text.size() + 1));
      if (buffer == nullptr) return CB_ERR;
      return CopyOut(text, buffer, static_cast<int>(text.size() + 1));
    }
    case CB_GETEDITSEL:
      return CB_ERR;  // a drop-down list has no edit field
    default:
      return 0;
  }
}

// Finds the state of one bar, or null for an unknown window or bar. SB_CTL is accepted only for a
// scroll bar control, whereas the other two bars are accepted for every window. The pointer leads
// into the window itself, so callers use it under their guard and do not keep it.
ScrollState* ScrollOf(HWND window, INT16 bar) {
  Window* w = Find(window);
  if (w == nullptr || bar < SB_HORZ || bar > SB_CTL) return nullptr;
  if (bar == SB_CTL && w->kind != ControlKind::ScrollBar) return nullptr;
  return &w->scroll[bar];
}

INT16 Clamp(INT16 position, const ScrollState& s) {
  // A range may be given backwards, but std::clamp needs its lower bound first. For a range of 100
  // to 0, position 120 becomes 100.
  const INT16 low = std::min(s.minimum, s.maximum);
  const INT16 high = std::max(s.minimum, s.maximum);
  return std::clamp(position, low, high);
}

LRESULT TextMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam, const void* pointer) {
  if (message == WM_SETTEXT) {
    const auto text = TextArgument(lParam, pointer);
    // A null or unresolvable text empties the window's text, and the answer is TRUE all the same.
    w.text = text.value_or("");
    return TRUE;
  }
  // wParam is the buffer size including the NUL. The far form must therefore have that many bytes
  // in its segment, even when the text is shorter.
  char* buffer = OutputBuffer(lParam, pointer, wParam);
  return CopyOut(w.text, buffer, wParam);
}

// The common path of all four send functions. Text messages are answered from the stored text
// whatever the window is; after that, controls are handled here and other windows go through
// Dispatch.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const void* pointer) {
  PlatformGuard guard;
  Window* w = Find(window);
  if (w == nullptr) return 0;
  if (message == WM_SETTEXT || message == WM_GETTEXT) return TextMessage(*w, message, wParam, lParam, pointer);
  if (w->kind != ControlKind::None) return ControlMessage(*w, message, wParam, lParam, pointer);
  return Dispatch(window, message, wParam, lParam);
}

}  // namespace

namespace win16::detail {

// Tests for the text messages itself, since it can also be called without passing through Send.
// Controls other than combo boxes answer 0 to everything else.
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, const void* pointer) {
  if (message == WM_SETTEXT || message == WM_GETTEXT) return TextMessage(control, message, wParam, lParam, pointer);
  if (control.kind == ControlKind::ComboBox) return ComboMessage(control, message, wParam, lParam, pointer);
  return 0;
}

}  // namespace win16::detail

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Send(window, message, wParam, lParam, nullptr);
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, const void* pointer) {
  return Send(window, message, wParam, 0, pointer);
}

LRESULT SendDlgItemMessage(HWND dialog, INT16 id, UINT message, WPARAM wParam, LPARAM lParam) {
  // This guard is still held when Send takes its own, so guards have to nest on one thread.
  PlatformGuard guard;
  const Window* c = FindChild(dialog, id);
  return c != nullptr ? Send(c->handle, message, wParam, lParam, nullptr) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, INT16 id, UINT message, WPARAM wParam, const void* pointer) {
  PlatformGuard guard;
  const Window* c = FindChild(dialog, id);
  return c != nullptr ? Send(c->handle, message, wParam, 0, pointer) : 0;
}

INT16 SetScrollRange(HWND window, INT16 bar, INT16 minimum, INT16 maximum, BOOL redraw) {
  PlatformGuard guard;
  ScrollState* s = ScrollOf(window, bar);
  if (s == nullptr) return FALSE;
  s->minimum = minimum;
  s->maximum = maximum;
  // The old position may lie outside the new range. Position 50 becomes 20 when the range turns
  // into 0 to 20, which is why both limits are stored first.
  s->position = Clamp(s->position, *s);
  s->rangeRedrawn = redraw != FALSE;
  return TRUE;
}

INT16 SetScrollPos(HWND window, INT16 bar, INT16 position, BOOL redraw) {
  PlatformGuard guard;
  ScrollState* s = ScrollOf(window, bar);
  // 0 is also a possible previous position, so a caller cannot tell a missing bar from one that
  // stood at 0.
  if (s == nullptr) return 0;
  const INT16 previous = s->position;
  s->position = Clamp(position, *s);
  s->positionRedrawn = redraw != FALSE;
  return previous;
}

INT16 GetScrollPos(HWND window, INT16 bar) {
  PlatformGuard guard;
  const ScrollState* s = ScrollOf(window, bar);
  return s != nullptr ? s->position : 0;
}

void GetScrollRange(HWND window, INT16 bar, INT16* minimum, INT16* maximum) {
  PlatformGuard guard;
  const ScrollState* s = ScrollOf(window, bar);
  // Either output may be null, and a missing bar reads as the range 0 to 0.
  if (minimum != nullptr) *minimum = s != nullptr ? s->minimum : 0;
  if (maximum != nullptr) *maximum = s != nullptr ? s->maximum : 0;
}

void CheckDlgButton(HWND dialog, INT16 id, UINT check) {
  PlatformGuard guard;
  Window* c = FindChild(dialog, id);
  // Stores the mark as given and notifies nobody; an id that belongs to something other than a
  // button is ignored.
  if (c != nullptr && c->kind == ControlKind::Button) c->checked = check;
}

UINT IsDlgButtonChecked(HWND dialog, INT16 id) {
  PlatformGuard guard;
  const Window* c = FindChild(dialog, id);
  return c != nullptr && c->kind == ControlKind::Button ? c->checked : 0;
}
