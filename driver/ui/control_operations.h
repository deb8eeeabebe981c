// The generic operations that bind a dialog's controls to their descriptors: scroll groups, check
// boxes and the mode combo box. The dialogs call these from their dialog procedures.
#pragma once

#include "driver/ui/control_descriptor.h"
#include "win16/types.h"

namespace driver {

// What the settings dialog's kCorrectionNoticeText says when a typed value was corrected.
inline constexpr char kCorrectionNotice[] = "The entered value was out of range, it was corrected.";

// Sets up a scroll group: formats (read from the dialog only while still empty), range, label,
// position and edit field. Returns 0.
INT16 InitRangeControl(HWND dialog, ControlDescriptor& descriptor);
// Moves a scroll group's bar and edit field to the descriptor's position or value. Returns 0.
INT16 SyncRangeControl(HWND dialog, ControlDescriptor& descriptor);
// The arguments are a scroll message's wParam and the two halves of its lParam. Returns 1 when a
// descriptor names this scroll bar, else 0.
INT16 HandleScroll(HWND dialog, WORD code, INT16 thumbPosition, HWND scrollBar);
// The arguments are a command message's wParam and the two halves of its lParam. Returns 1 when the
// command belongs to a described control and was taken, else 0.
INT16 HandleControlCommand(HWND dialog, WORD controlId, HWND control, WORD notification);
void EnableControlGroup(HWND dialog, const ControlDescriptor& descriptor, BOOL enable);
// Returns the number of strings added.
INT16 FillComboBox(HWND dialog, ControlDescriptor& descriptor);
INT16 SelectComboItem(HWND dialog, const ControlDescriptor& descriptor);
INT16 SetCheckBox(HWND dialog, const ControlDescriptor& descriptor);

// The descriptor at `index` of the module's control table.
ControlDescriptor& Control(ControlIndex index);

}  // namespace driver
