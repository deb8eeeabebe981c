// HOSTDEFDLGPROC: what the host does for the settings dialog after the driver's own handling. It
// ends the dialog after Scan and Cancel and serves the controls the driver leaves alone: the
// "Parameters" group (named parameter sets in the settings store) and the page-size combo box.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "host/modules/host_library.h"
#include "host/session/host_session.h"
#include "host/session/page_params.h"
#include "win16/kernel/module.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace host {
namespace {

using driver::kPageSizeCombo;
using driver::kParametersCombo;
using driver::kRemoveParametersButton;
using driver::kSaveParametersButton;

using SaveConfigProc = driver::entry::SCANNERSAVECONFIG::Proc;
using RestoreConfigProc = driver::entry::SCANNERRESTORECONFIG::Proc;

// Characters in a stored parameter set: saving cuts the driver's text at this length, restoring
// refuses any other.
constexpr std::size_t kConfigurationLength = 64;

// Rebuilds the list from the store, leaving it empty when there is none. A name's index in the
// store's list serves as its index in the combo, so the combo must keep the order of adding.
void FillParameterCombo(HWND dialog, const std::string& select = {}) {
  SendDlgItemMessage(dialog, kParametersCombo, CB_RESETCONTENT, 0, LPARAM{0});
  if (!Session().store) return;
  const std::vector<std::string> names = Session().store->ParameterSetNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    SendDlgItemMessage(dialog, kParametersCombo, CB_ADDSTRING, 0, names[i].c_str());
    if (names[i] == select) SendDlgItemMessage(dialog, kParametersCombo, CB_SETCURSEL, WPARAM(i), LPARAM{0});
  }
}

void FillPageSizeCombo(HWND dialog) {
  const PageParamsView params(Session().page.params);
  SendDlgItemMessage(dialog, kPageSizeCombo, CB_RESETCONTENT, 0, LPARAM{0});
  const std::vector<PageSize> sizes = params.PageSizes();
  for (const PageSize& size : sizes) SendDlgItemMessage(dialog, kPageSizeCombo, CB_ADDSTRING, 0, size.name.c_str());
  // A missing index becomes -1, which, like one past the list, leaves no size selected.
  const INT16 index = params.PageIndex().value_or(-1);
  if (index >= 0 && std::size_t(index) < sizes.size()) {
    SendDlgItemMessage(dialog, kPageSizeCombo, CB_SETCURSEL, WPARAM(index), LPARAM{0});
  }
}

// The text of the combo's chosen entry, or nothing when none is chosen or its length cannot be
// had.
std::optional<std::string> SelectedText(HWND dialog, INT16 combo) {
  const LRESULT index = SendDlgItemMessage(dialog, combo, CB_GETCURSEL, 0, LPARAM{0});
  if (index == CB_ERR) return std::nullopt;
  const LRESULT length = SendDlgItemMessage(dialog, combo, CB_GETLBTEXTLEN, WPARAM(index), LPARAM{0});
  if (length == CB_ERR || length < 0) return std::nullopt;
  // One more byte than the length, for the null that CB_GETLBTEXT appends; the resize below cuts
  // the text at that null.
  std::string text(std::size_t(length) + 1, '\0');
  SendDlgItemMessage(dialog, combo, CB_GETLBTEXT, WPARAM(index), text.data());
  text.resize(std::char_traits<char>::length(text.c_str()));
  return text;
}

// The lowest free number wins: with "Parameters 1" and "Parameters 3" stored, the result is
// "Parameters 2". The store is used unchecked, so the caller must have made sure there is one.
std::string NextParameterSetName() {
  const std::vector<std::string> names = Session().store->ParameterSetNames();
  for (int n = 1;; ++n) {
    std::string name = "Parameters " + std::to_string(n);
    if (std::find(names.begin(), names.end(), name) == names.end()) return name;
  }
}

// Stores the driver's current configuration under a name and selects that name in the refilled
// list. Without a store or the driver's entry point nothing happens.
void SaveParameterSet(HWND dialog) {
  HostSession& session = Session();
  if (!session.store) return;
  auto save = win16::ProcAs<SaveConfigProc>(GetProcAddress(DriverInstance(), "SCANNERSAVECONFIG"));
  if (save == nullptr) return;
  std::optional<std::string> name =
      session.askParameterSetName ? session.askParameterSetName() : NextParameterSetName();
  // No name or an empty one drops the save before the driver is asked for anything.
  if (!name || name->empty()) return;
  char buffer[kConfigurationLength + 16] = {};
  // From the controls and the page window, as the user sees them now.
  save(buffer, 0, 0);
  // strnlen stops at the first null or after 64 characters. A text shorter than 64 is stored too,
  // but RestoreParameterSet will not load it.
  session.store->WriteParameterSet(*name, std::string(buffer, strnlen(buffer, kConfigurationLength)));
  FillParameterCombo(dialog, *name);
}

void RemoveParameterSet(HWND dialog) {
  if (!Session().store) return;
  const std::optional<std::string> name = SelectedText(dialog, kParametersCombo);
  if (!name) return;
  Session().store->RemoveParameterSet(*name);
  // Refilled with no name to select, so the next removal needs a new choice.
  FillParameterCombo(dialog);
}

// Hands the chosen set to the driver, then updates the page. With no store, entry point, selection
// or stored text of the right length, the driver's settings stay as they are.
void RestoreParameterSet(HWND dialog) {
  if (!Session().store) return;
  auto restore = win16::ProcAs<RestoreConfigProc>(GetProcAddress(DriverInstance(), "SCANNERRESTORECONFIG"));
  const std::optional<std::string> name = SelectedText(dialog, kParametersCombo);
  if (restore == nullptr || !name) return;
  const std::optional<std::string> configuration = Session().store->ReadParameterSet(*name);
  // The driver reads exactly 64 digits; a shorter stored text must not make it read past the end.
  if (!configuration || configuration->size() != kConfigurationLength) return;
  // The extra zeroed byte keeps the text null-terminated after all 64 characters are copied.
  char buffer[kConfigurationLength + 1] = {};
  configuration->copy(buffer, kConfigurationLength);
  restore(buffer);
  HOSTUPDATEPAGE(dialog);
}

// The combo index is used directly as an index into PageSizes, which relies on FillPageSizeCombo
// adding the sizes in that order.
void PickPageSize(HWND dialog) {
  HostSession& session = Session();
  const PageParamsView params(session.page.params);
  const LRESULT index = SendDlgItemMessage(dialog, kPageSizeCombo, CB_GETCURSEL, 0, LPARAM{0});
  const std::vector<PageSize> sizes = params.PageSizes();
  // CB_ERR is negative, so this also covers a combo with nothing selected.
  if (index < 0 || std::size_t(index) >= sizes.size()) return;
  const PageRect rect{0, 0, sizes[std::size_t(index)].width, sizes[std::size_t(index)].height};
  // The session and the driver's page parameters each hold a selection; both are set before the
  // page is updated, so that they agree.
  session.selection = rect;
  params.SetSelection(rect);
  params.SetPageIndex(static_cast<INT16>(index));
  HOSTUPDATEPAGE(dialog);
}

LRESULT DefaultDialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      FillParameterCombo(dialog);
      FillPageSizeCombo(dialog);
      return TRUE;
    case WM_COMMAND: {
      // In Win16 the control's id is the whole of wParam, and the notification code is the high
      // word of lParam.
      const WORD notification = HIWORD(static_cast<DWORD>(lParam));
      switch (wParam) {
        case IDOK:
          // The dialog's result tells the two ways out apart: 1 for Scan, 0 for Cancel.
          EndDialog(dialog, 1);
          return TRUE;
        case IDCANCEL:
          EndDialog(dialog, 0);
          return TRUE;
        case kSaveParametersButton:
          // Other notifications of these controls also return TRUE, but nothing is done for them.
          if (notification == BN_CLICKED) SaveParameterSet(dialog);
          return TRUE;
        case kRemoveParametersButton:
          if (notification == BN_CLICKED) RemoveParameterSet(dialog);
          return TRUE;
        case kParametersCombo:
          if (notification == CBN_SELCHANGE) RestoreParameterSet(dialog);
          return TRUE;
        case kPageSizeCombo:
          if (notification == CBN_SELCHANGE) PickPageSize(dialog);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_DESTROY:
      // Only the dialog that the session's page belongs to may clear this state; the end of
      // another one leaves it alone.
      if (Session().page.dialog == dialog) {
        // The driver's PageWindowParams outlive the dialog; the window does not.
        Session().page.window = 0;
        Session().page.dialog = 0;
        Session().selectionChanged = nullptr;
      }
      return FALSE;
    default:
      return FALSE;
  }
}

}  // namespace

LRESULT HOSTDEFDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefaultDialogProcedure(dialog, message, wParam, lParam);
}

}  // namespace host
