/*
 * Keeps the dialog controls and their descriptors in step. Scroll and command messages are matched
 * to a descriptor by control id; the descriptor takes the new value, and the bar, text or check
 * mark is then set from it. InitRangeControl must run before values are shown, because it reads
 * the formats used for them. In a scroll group with a value table, the limits and position are
 * indices and the value is the entry found there; without one, position and value are the same
 * number.
 */
#include "driver/ui/control_operations.h"

#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/resources/resource_ids.h"
#include "win16/format.h"
#include "win16/kernel/resource.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace driver {
namespace {

// Control texts and string-table entries are read and written in buffers of this size.
constexpr INT16 kTextSize = 80;

INT16 Id(WORD id) { return static_cast<INT16>(id); }

HWND Item(HWND dialog, WORD id) { return GetDlgItem(dialog, Id(id)); }

// Every search walks the table from its start to the end mark and takes the first match.
template <class Match>
ControlDescriptor* FindDescriptor(Match match) {
  for (ControlDescriptor* const* entry = State().controls.table; *entry != nullptr; ++entry) {
    if (match(**entry)) return *entry;
  }
  return nullptr;
}

void ShowValue(HWND dialog, const ControlDescriptor& d, INT16 value) {
  char text[kTextSize];
  wsprintf(text, sizeof text, d.valueFormat, value);
  SetDlgItemText(dialog, Id(d.editId), text);
}

void ShowRange(HWND dialog, const ControlDescriptor& d, INT16 lowest, INT16 highest) {
  char text[kTextSize];
  wsprintf(text, sizeof text, d.labelFormat, lowest, highest);
  SetDlgItemText(dialog, Id(d.labelId), text);
}

void SetBarPosition(HWND dialog, const ControlDescriptor& d, INT16 position) {
  SetScrollPos(Item(dialog, d.controlId), SB_CTL, position, TRUE);
}

// Upper limit first, so that a minimum above the maximum wins.
int Clamp(int n, int minimum, int maximum) {
  if (n > maximum) n = maximum;
  if (n < minimum) n = minimum;
  return n;
}

// Positions are computed wide, so a step beyond either end of the 16-bit range clamps instead of
// wrapping round to the far end.
int ScrolledPosition(const ControlDescriptor& d, WORD code, INT16 thumb, INT16 current) {
  switch (code) {
    case SB_LINEUP:
      return current - d.lineStep;
    case SB_LINEDOWN:
      return current + d.lineStep;
    case SB_PAGEUP:
      return current - d.pageStep;
    case SB_PAGEDOWN:
      return current + d.pageStep;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      return thumb;
    case SB_TOP:
      // Lies at or below any 16-bit minimum, so the caller's clamp turns it into the control's own
      // lower limit; SB_BOTTOM works the same way upwards.
      return -32768;
    case SB_BOTTOM:
      return 32767;
    default:
      return current;  // SB_ENDSCROLL and above re-apply the bar's own position
  }
}

// Takes the number from the edit field, forces it into range and writes it back, so the field
// shows what was stored. In the scale field, 2000 becomes 1620 and the correction notice appears.
INT16 TakeTypedValue(HWND dialog, ControlDescriptor& d) {
  char text[kTextSize];
  GetDlgItemText(dialog, Id(d.editId), text, kTextSize);
  INT16 n = HOSTATOI(text);

  // With a value table the limits are indices, so the typed number is compared with the entries at
  // both ends; this needs a table in ascending order.
  const INT16 lo = d.valueTable != nullptr ? d.valueTable[d.minimum] : d.minimum;
  const INT16 hi = d.valueTable != nullptr ? d.valueTable[d.maximum] : d.maximum;
  bool corrected = false;
  if (n < lo) {
    n = lo;
    corrected = true;
  } else if (n > hi) {
    n = hi;
    corrected = true;
  }
  d.value = n;

  if (d.valueTable != nullptr) {
    // A value between two table entries is kept while the bar stays where it was.
    for (int p = d.minimum; p <= d.maximum; ++p) {
      if (d.valueTable[p] == n) {
        d.position = static_cast<INT16>(p);
        SetBarPosition(dialog, d, d.position);
        break;
      }
    }
  } else {
    SetBarPosition(dialog, d, d.value);
  }

  ShowValue(dialog, d, n);
  // An accepted value clears the notice left by an earlier correction.
  SetDlgItemText(dialog, kCorrectionNoticeText, corrected ? kCorrectionNotice : "");
  return 1;
}

}  // namespace

ControlDescriptor& Control(ControlIndex index) { return State().controls.descriptors[index]; }

INT16 InitRangeControl(HWND dialog, ControlDescriptor& d) {
  // The formats are the template's texts; once read they stay for the life of the module, because
  // the controls show values and ranges afterwards, not the formats.
  if (d.valueFormat[0] == '\0') GetDlgItemText(dialog, Id(d.editId), d.valueFormat, sizeof d.valueFormat);
  if (d.labelFormat[0] == '\0') GetDlgItemText(dialog, Id(d.labelId), d.labelFormat, sizeof d.labelFormat);

  // The range must be set before the position, which the scroll bar holds within its current
  // range. Redrawing is left to SetBarPosition.
  SetScrollRange(Item(dialog, d.controlId), SB_CTL, d.minimum, d.maximum, FALSE);

  INT16 lowest = d.minimum;
  INT16 highest = d.maximum;
  if (d.valueTable != nullptr) {
    // The position is brought into range before it is used as an index into the table.
    if (d.position > d.maximum) {
      d.position = d.maximum;
    } else if (d.position < d.minimum) {
      d.position = d.minimum;
    }
    d.value = d.valueTable[d.position];
    SetBarPosition(dialog, d, d.position);
    lowest = d.valueTable[d.minimum];
    highest = d.valueTable[d.maximum];
  } else {
    if (d.value > d.maximum) {
      d.value = d.maximum;
    } else if (d.value < d.minimum) {
      d.value = d.minimum;
    }
    SetBarPosition(dialog, d, d.value);
  }

  ShowRange(dialog, d, lowest, highest);
  ShowValue(dialog, d, d.value);
  return 0;
}

// Replays the stored position as a thumb movement, so HandleScroll refreshes both bar and text. It
// suits values changed from outside the dialog's controls.
INT16 SyncRangeControl(HWND dialog, ControlDescriptor& d) {
  const INT16 p = d.valueTable != nullptr ? d.position : d.value;
  const HWND bar = Item(dialog, d.controlId);
  if (bar != 0 || p != 0) HandleScroll(dialog, SB_THUMBPOSITION, p, bar);
  return 0;
}

// Returns 0 when the bar belongs to no descriptor and 1 otherwise, even if the descriptor is not a
// scroll group.
INT16 HandleScroll(HWND dialog, WORD code, INT16 thumbPosition, HWND scrollBar) {
  const WORD id = static_cast<WORD>(GetDlgCtrlID(scrollBar));
  // The step starts from the bar, not the descriptor: a typed value between two table entries
  // leaves the bar at its old position, and scrolling goes on from there.
  const INT16 current = GetScrollPos(scrollBar, SB_CTL);

  ControlDescriptor* d = FindDescriptor([id](const ControlDescriptor& c) { return c.controlId == id; });
  if (d == nullptr) return 0;
  if (d->kind != kScrollGroup) return 1;

  // Clamping comes before both the narrowing cast and the table lookup. With resolution at 295, a
  // page down gives 305, which becomes 300.
  const INT16 position =
      static_cast<INT16>(Clamp(ScrolledPosition(*d, code, thumbPosition, current), d->minimum, d->maximum));
  if (d->valueTable != nullptr) {
    d->position = position;
    d->value = d->valueTable[position];
  } else {
    d->value = position;
  }

  SetBarPosition(dialog, *d, position);
  ShowValue(dialog, *d, d->value);
  return 1;
}

// Matches the edit field's id as well as the main control's, since a scroll group's typed input is
// reported under the edit id. Returns 0 when the notification is not handled here.
INT16 HandleControlCommand(HWND dialog, WORD controlId, HWND /*control*/, WORD notification) {
  ControlDescriptor* d = FindDescriptor(
      [controlId](const ControlDescriptor& c) { return c.controlId == controlId || c.editId == controlId; });
  if (d == nullptr) return 0;

  switch (d->kind) {
    case kComboBox:
      if (notification == CBN_SELCHANGE) {
        const LRESULT index = SendDlgItemMessage(dialog, Id(d->controlId), CB_GETCURSEL, 0, LPARAM{0});
        // The list index is offset by the first string id: index 2 gives 2 + 10 = 12, the third
        // mode name.
        d->value = static_cast<INT16>(index + d->minimum);
      }
      return 1;
    case kCheckBox:
      // The templates' check boxes do not check themselves: any notification toggles, and the
      // dialogs rely on that to show the mark.
      d->value ^= 1;
      SetCheckBox(dialog, *d);
      return 1;
    case kScrollGroup:
      // The value is taken when the field loses focus, not at each keystroke; otherwise the 3 of a
      // resolution of 300 would at once be raised to 38.
      if (notification != EN_KILLFOCUS) return 0;
      return TakeTypedValue(dialog, *d);
    default:
      return 1;
  }
}

void EnableControlGroup(HWND dialog, const ControlDescriptor& d, BOOL enable) {
  auto enableItem = [&](WORD id) {
    const HWND item = Item(dialog, id);
    // A dialog that lacks one of the group's controls still gets the others switched.
    if (item != 0) EnableWindow(item, enable);
  };
  switch (d.kind) {
    case kScrollGroup:
      enableItem(d.controlId);
      enableItem(d.labelId);
      enableItem(d.editId);
      break;
    case kRadioGroup:
    case kComboBox:
      enableItem(d.controlId);
      enableItem(d.labelId);
      break;
    // Kinds 0 and 5 have no enumerator; like a check box, they switch a single control.
    case 0:
    case kCheckBox:
    case 5:
      enableItem(d.controlId);
      break;
    default:
      break;
  }
}

// Loads one string for each id from minimum to maximum, so the value table needs room for that
// many entries: 15 - 10 + 1 = 6 for the modes. Returns the number of strings processed.
INT16 FillComboBox(HWND dialog, ControlDescriptor& d) {
  // Emptying the box first keeps a second fill from listing the names twice.
  SendDlgItemMessage(dialog, Id(d.controlId), CB_RESETCONTENT, 0, LPARAM{0});
  const int count = d.maximum - d.minimum + 1;
  int added = 0;
  for (; added < count; ++added) {
    char text[kTextSize];
    LoadString(State().instance, static_cast<UINT>(d.minimum + added), text, kTextSize);
    d.valueTable[added] = SendDlgItemMessage(dialog, Id(d.controlId), CB_ADDSTRING, 0, static_cast<const void*>(text));
  }
  return static_cast<INT16>(added);
}

INT16 SelectComboItem(HWND dialog, const ControlDescriptor& d) {
  // Reverses the offset used when a selection is read: value 12 selects index 2. This holds only
  // while the box keeps its strings in the order they were added.
  SendDlgItemMessage(dialog, Id(d.controlId), CB_SETCURSEL, static_cast<WPARAM>(d.value - d.minimum), LPARAM{0});
  return 0;
}

INT16 SetCheckBox(HWND dialog, const ControlDescriptor& d) {
  CheckDlgButton(dialog, Id(d.controlId), static_cast<UINT>(d.value));
  return 0;
}

}  // namespace driver
