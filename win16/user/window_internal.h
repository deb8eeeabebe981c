// The window manager's own state, shared by the files of win16/user and by nothing else.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "win16/types.h"
#include "win16/user/input.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace win16::detail {

enum class ControlKind { None, Button, Edit, Static, ListBox, ScrollBar, ComboBox };

// Low-word styles of the control classes that the templates use.
constexpr DWORD kButtonTypeMask = 0x000F;
constexpr DWORD BS_PUSHBUTTON = 0;
constexpr DWORD BS_DEFPUSHBUTTON = 1;
constexpr DWORD BS_CHECKBOX = 2;
constexpr DWORD BS_AUTOCHECKBOX = 3;
constexpr DWORD BS_RADIOBUTTON = 4;
constexpr DWORD BS_3STATE = 5;
constexpr DWORD BS_AUTO3STATE = 6;
constexpr DWORD BS_GROUPBOX = 7;
constexpr DWORD BS_AUTORADIOBUTTON = 9;
constexpr DWORD SBS_VERT = 0x0001;
constexpr DWORD CBS_SORT = 0x0100;

struct ScrollState {
  INT16 minimum = 0;
  INT16 maximum = 0;
  INT16 position = 0;
  bool rangeRedrawn = false;     // the redraw flag of the last SetScrollRange
  bool positionRedrawn = false;  // the redraw flag of the last SetScrollPos
};

struct Window {
  HWND handle = 0;
  HWND parent = 0;
  HWND owner = 0;
  WORD id = 0;
  std::string className;
  ControlKind kind = ControlKind::None;
  DWORD style = 0;
  std::string text;
  // Relative to the parent's client area, which begins at the parent's top left corner: the headless
  // frame has no caption or border of its own. Top-level windows are placed in screen coordinates.
  INT16 x = 0;
  INT16 y = 0;
  INT16 width = 0;
  INT16 height = 0;
  bool enabled = true;
  UINT checked = 0;
  ScrollState scroll[3];  // SB_HORZ, SB_VERT, SB_CTL
  std::vector<std::string> items;
  INT16 selection = -1;
  std::vector<HWND> children;  // in creation (tab) order

  bool isDialog = false;
  bool isMessageBox = false;
  DLGPROC dialogProcedure = nullptr;
  WORD templateId = 0;
  bool shown = false;
  bool ended = false;
  INT16 result = 0;
  bool dying = false;       // collected for destruction, WM_DESTROY not yet sent to all
  bool destroying = false;  // WM_DESTROY sent; the window is gone for every lookup
  // Message boxes: the text, the style and the id of the button that answered.
  std::string message;
  UINT boxStyle = 0;

  std::shared_ptr<void> data;
};

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct WindowManager {
  std::map<HWND, Window> windows;
  HWND nextHandle = 0x0100;
  HWND focus = 0;
  std::vector<HWND> modal;  // the open modal windows, the active one last
  INT16 screenWidth = 640;
  INT16 screenHeight = 480;
  std::map<std::string, WindowProcedure, NoCase> classes;
  std::vector<DialogRecord> dialogs;
  std::vector<InputRecord> inputLog;
  InputSource* input = nullptr;
};

WindowManager& Manager();
Window* Find(HWND window);
Window* FindChild(HWND parent, INT16 id);
bool EqualNoCase(const std::string& a, const std::string& b);

// Adds the window, links it to its parent and returns its new handle; 0 when the handles ran out.
HWND Insert(Window window);
// WM_DESTROY to the window, then to its children and the windows it owns, then all of them go.
void Destroy(HWND window);
// The window's class name as the platform spells its own classes, with the kind it implies.
std::optional<std::pair<std::string, ControlKind>> ControlClass(const std::string& name);

// Delivers a message to the window's procedure: the dialog procedure, the procedure of a class of the
// caller's own, or the control's own handling.
LRESULT Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ControlMessage(Window& control, UINT message, WPARAM wParam, LPARAM lParam, const void* pointer);
// WM_COMMAND with the control's id and notification code to its parent.
void Notify(HWND control, WORD code);
// Moves the focus as the platform does, with EN_KILLFOCUS and EN_SETFOCUS for edits.
void MoveFocus(HWND to);
void SetFocusSilently(HWND to);

// Screen position of the window's top left corner.
std::pair<int, int> ScreenOrigin(const Window& window);

void RecordInput(const UserAction& action, bool taken, std::string reason, InputRefusal refusal = InputRefusal::None);
// Asks the input source for the next action, the platform lock released meanwhile.
std::optional<UserAction> WaitForInput();
// The modal window's own reaction to an action (a message box answering); false when it has none.
bool ApplyToMessageBox(Window& box, const UserAction& action, std::string& reason);

// Counts the locks this thread took through guards, so a waiting loop can release all of them.
class PlatformGuard {
 public:
  PlatformGuard();
  ~PlatformGuard();
  PlatformGuard(const PlatformGuard&) = delete;
  PlatformGuard& operator=(const PlatformGuard&) = delete;
};

}  // namespace win16::detail
