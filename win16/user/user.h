// The window manager's services in the form the 16-bit platform gives them. The window manager is
// headless: it keeps every window's state, and input arrives as user actions (see input.h).
#pragma once

#include "win16/types.h"
#include "win16/user/focus.h"

struct RECT {
  INT16 left;
  INT16 top;
  INT16 right;
  INT16 bottom;
};

// Windows
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
HWND GetDlgItem(HWND dialog, INT16 id);
INT16 GetDlgCtrlID(HWND window);
void SetWindowText(HWND window, const char* text);
// Copies at most size - 1 characters and a NUL; returns the count.
INT16 GetWindowText(HWND window, char* buffer, INT16 size);
void SetDlgItemText(HWND dialog, INT16 id, const char* text);
INT16 GetDlgItemText(HWND dialog, INT16 id, char* buffer, INT16 size);
BOOL EnableWindow(HWND window, BOOL enable);  // returns TRUE when the window was disabled before
BOOL IsWindowEnabled(HWND window);
void MoveWindow(HWND window, INT16 x, INT16 y, INT16 width, INT16 height, BOOL repaint);
void GetWindowRect(HWND window, RECT* rect);  // screen coordinates
void GetClientRect(HWND window, RECT* rect);
INT16 GetSystemMetrics(INT16 index);
// Creates a child window of a class of the caller's own (the host's page window); 0 on failure.
HWND CreateWindow(const char* className, const char* text, DWORD style, INT16 x, INT16 y, INT16 width, INT16 height,
                  HWND parent, INT16 id, HINSTANCE instance);
BOOL DestroyWindow(HWND window);

// Messages. The pointer forms carry the lParam of messages whose lParam is an address of text
// (CB_ADDSTRING, CB_GETLBTEXT, WM_SETTEXT, WM_GETTEXT) in the flat address space.
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, const void* pointer);
LRESULT SendDlgItemMessage(HWND dialog, INT16 id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, INT16 id, UINT message, WPARAM wParam, const void* pointer);

// Scroll bars (bar SB_CTL for a scroll bar control)
INT16 SetScrollRange(HWND window, INT16 bar, INT16 minimum, INT16 maximum, BOOL redraw);
INT16 SetScrollPos(HWND window, INT16 bar, INT16 position, BOOL redraw);  // returns the previous position
INT16 GetScrollPos(HWND window, INT16 bar);
void GetScrollRange(HWND window, INT16 bar, INT16* minimum, INT16* maximum);

// Buttons
void CheckDlgButton(HWND dialog, INT16 id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, INT16 id);

// Dialogs from the module's RT_DIALOG resources.
INT16 DialogBox(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure);
INT16 DialogBoxParam(HINSTANCE instance, WORD templateId, HWND owner, DLGPROC procedure, LPARAM parameter);
void EndDialog(HWND dialog, INT16 result);
