// The hardware information dialog: the scanner's model, firmware date code and current error, and
// the load and save of the hardware setup record, which is all it does when no dialog is asked for.
#include <cstring>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"
#include "driver/link/scanner_commands.h"
#include "driver/resources/resource_ids.h"
#include "driver/settings/setup_record.h"
#include "driver/ui/setup_dialog_texts.h"
#include "win16/kernel/resource.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace driver {
namespace {

constexpr INT16 kInquiryLimit = 30;
constexpr INT16 kTextSize = 80;
constexpr INT16 kDecorationKind = 4;

BOOL ShowErrorState(HWND dialog) {
  if (SendCommand(command::kInquireValue, command::kCurrentError) == 0) {
    ReportDeviceError(dialog, kErrorInquireCommand);
    return FALSE;
  }
  // Zeroed so that a reply too short for the decoding positions is read as NULs there.
  char reply[kInquiryLimit] = {};
  if (ReadReply(reply, kInquiryLimit) == 0) {
    ReportDeviceError(dialog, kErrorInquireData);
    return FALSE;
  }
  char text[kTextSize];
  LoadString(State().instance, ErrorStringIdForReply(reply), text, kTextSize);
  SetDlgItemText(dialog, kCurrentErrorText, text);
  HOSTDECORATEDLG(dialog, State().instance, kDecorationKind);
  return TRUE;
}

BOOL InitSetupDialog(HWND dialog, LPARAM parameter) {
  TakeSetupRequest(static_cast<FARADDR>(parameter));
  SetupRequest& request = State().setupDialog.requestCopy;
  if (LoadSetupRecord(request.modelName) == 1 && request.showDialog == 0) {
    SaveSetupRecord();
    EndDialog(dialog, 0);
    return TRUE;
  }

  if (OpenScannerDevice(kScannerDeviceName) == -1) {
    ReportDeviceError(dialog, kErrorOpenDevice);
    return FALSE;
  }
  // One byte more than the limit for the NUL; zeroed so that a short block leaves empty text behind.
  char block[kInquiryLimit + 1] = {};
  if (InquireBlock(command::kModelIdentification, block, kInquiryLimit) == 0) {
    ReportDeviceError(dialog, kErrorInquireCommand);
    return FALSE;
  }
  SetDlgItemText(dialog, kModelText, block);

  std::memset(block, 0, sizeof block);
  if (InquireBlock(command::kFirmwareDate, block, kInquiryLimit) == 0) {
    ReportDeviceError(dialog, kErrorInquireCommand);
    return FALSE;
  }
  char dateCode[kTextSize];
  FormatDateCode(block, dateCode, sizeof dateCode);
  SetDlgItemText(dialog, kDateCodeText, dateCode);

  return ShowErrorState(dialog);
}

BOOL SetupDialogCommand(HWND dialog, WORD id) {
  switch (id) {
    case IDOK:
      CloseScannerDevice();
      SaveSetupRecord();
      EndDialog(dialog, 1);
      return TRUE;
    case kClearErrorButton:
      if (SendCommand(command::kClearError) == 0) {
        ReportDeviceError(dialog, kErrorClearError);
        return FALSE;
      }
      return ShowErrorState(dialog);
    default:
      // Cancel among them: Escape and the system menu's Close leave the dialog open.
      return TRUE;
  }
}

}  // namespace
}  // namespace driver

extern "C" BOOL SCANNERSETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return driver::InitSetupDialog(dialog, lParam);
    case WM_COMMAND:
      return driver::SetupDialogCommand(dialog, wParam);
    default:
      return FALSE;
  }
}
