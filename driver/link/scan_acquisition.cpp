/*
 * Takes a scan from the first device check to the last image line. SCANNERSTART repeats the device
 * check until it succeeds or the user gives up, has SCANNERGETINFO fill the host's descriptor,
 * sends the settings through ProgramScanner and asks for the device's line size before it starts
 * the scan. What it learns stays in State().scan, where SCANNERREAD finds the depth and the two
 * line sizes for reading straight into the host's buffer. SCANNEREXIT then closes the device,
 * after a reset if one is pending.
 */
#include "driver/link/scan_acquisition.h"

#include <cstring>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"
#include "driver/link/line_conversion.h"
#include "driver/link/scanner_commands.h"
#include "driver/resources/resource_ids.h"
#include "driver/settings/scan_settings.h"
#include "win16/gdi.h"
#include "win16/kernel/resource.h"
#include "win16/messages.h"
#include "win16/user/focus.h"
#include "win16/user/message_box.h"

namespace driver {
namespace {

constexpr INT16 kStatusTextSize = 80;
constexpr INT16 kLineReplyLimit = 30;
constexpr INT16 kModelTextLimit = 16;

enum class InquiryOutcome { Answered, NotSent, NotRead };

// `value` is written only when the outcome is Answered. A reply without a number marker parses as
// 0 and still counts as answered.
InquiryOutcome AskLineInquiry(INT16 parameter, INT16* value) {
  if (!SendCommand(command::kInquireValue, parameter)) return InquiryOutcome::NotSent;
  char reply[kLineReplyLimit];
  if (!ReadReply(reply, kLineReplyLimit)) return InquiryOutcome::NotRead;
  *value = ParseNumericReply(reply);
  return InquiryOutcome::Answered;
}

// The scanner's line must fit the host's: SCANNERREAD writes a whole device line (widened to
// twice its size for 4-bit gray) at every host line, so a larger answer would run past the host's
// buffer on the last line, and a negative one is no size at all. An answer of 0 was read and is
// kept: each line then reads nothing and leaves the host's buffer alone.
bool DeviceLineFitsHostLine(INT16 deviceBytes) {
  if (deviceBytes < 0) return false;
  // Computed as long because doubling can leave the INT16 range: 20000 device bytes of 4-bit gray
  // need 40000. The depth in the scan state must be set before this runs.
  const long written = State().scan.deviceBitsPerPixel == 4 ? 2L * deviceBytes : deviceBytes;
  return written <= static_cast<long>(State().scan.hostBytesPerLine);
}

// Shows `text` under the driver's caption; true when the user asked to try again.
bool UserWantsRetry(HWND owner, const char* text) {
  return MessageBox(owner, text, kMessageCaption, kDeviceMessageStyle) == IDRETRY;
}

}  // namespace

BOOL CheckScannerReady(char* text, INT16 size) {
  if (OpenScannerDevice(kScannerDeviceName) == -1) {
    LoadString(State().instance, kStringDeviceMissing, text, size);
    return FALSE;
  }
  char model[kModelTextLimit + 1];
  if (InquireBlock(command::kModelIdentification, model, kModelTextLimit) > 0) {
    // Only the first four characters are compared, so a longer model text matches too.
    // SCANNERSTART later turns the flag into 8 device bits for grayscale instead of 4.
    if (std::strncmp(model, "9195", 4) == 0) State().scan.eightBitGray = true;
    LoadString(State().instance, kStringScannerReady, text, size);
    return TRUE;
  }
  LoadString(State().instance, kStringScannerNotReady, text, size);
  return FALSE;
}

}  // namespace driver

extern "C" {

INT16 SCANNERGETINFO(driver::ScanImageDescriptor* info) {
  using namespace driver;
  ScanSettings& settings = CurrentSettings();
  info->headerSize = 28;
  HOSTGETRECT(FarAddressInSegment(&settings.left));
  INT16 pixels[4] = {0, 0, 0, 0};
  HOSTRECTTOPIXELS(pixels, &settings.left);
  info->width = static_cast<INT16>(pixels[2] - pixels[0]);
  info->height = static_cast<INT16>(pixels[3] - pixels[1]);
  // The host gets 1 or 8 bits per pixel, even when the device sends gray in 4, because SCANNERREAD
  // widens those lines. The depth has to be settled before HOSTBYTESPERLINE uses it.
  info->pixelBits = 1;
  if (settings.mode == 0) {
    info->imageKind = 1;
    info->toneKind = 1;
  } else if (settings.mode >= 1 && settings.mode <= 4) {
    info->imageKind = 2;
    info->toneKind = 1;
  } else if (settings.mode == kModeGrayscale) {
    info->imageKind = 3;
    info->pixelBits = 8;
    info->toneKind = 2;
  }
  const LONG bytesPerLine = HOSTBYTESPERLINE(info->width, static_cast<INT16>(info->pixelBits), 0);
  info->bytesPerLine = static_cast<DWORD>(bytesPerLine);
  State().scan.hostBytesPerLine = LOWORD(static_cast<DWORD>(bytesPerLine));
  // An inch is 254 tenths of a millimetre and a metre 10000: 300 dots per inch become 3000000 /
  // 254 = 11811 per metre, and further down 11811 × 10 / 1000 = 118 per centimetre, which is also
  // the return value.
  const INT16 dotsPerMetre = MulDiv(settings.resolution, 10000, 254);
  info->xDotsPerMetre = dotsPerMetre;
  info->yDotsPerMetre = dotsPerMetre;
  info->reserved36 = 0;
  info->reserved38 = 0;
  info->reserved40 = 0;
  const INT16 dotsPerCentimetre = MulDiv(dotsPerMetre, 10, 1000);
  info->dotsPerCentimetre = static_cast<WORD>(dotsPerCentimetre);
  return dotsPerCentimetre;
}

INT16 SCANNERSTART(HWND owner, driver::ScanImageDescriptor* info) {
  using namespace driver;
  ScanState& scan = State().scan;
  // Cleared until the start command has gone out, so that SCANNEREXIT sends no reset after a
  // failed start.
  scan.resetPending = false;

  char text[kStatusTextSize];
  while (!CheckScannerReady(text, kStatusTextSize)) {
    if (!UserWantsRetry(owner, text)) return -1;
  }
  // Has to come before the programming, which sends the window rectangle handed to HOSTGETRECT
  // here, and before the line check, which needs hostBytesPerLine.
  SCANNERGETINFO(info);
  while (!ProgramScanner()) {
    LoadString(State().instance, kStringTransmissionError, text, kStatusTextSize);
    if (!UserWantsRetry(owner, text)) return -1;
  }
  scan.deviceBitsPerPixel = CurrentSettings().mode != kModeGrayscale ? 1 : (scan.eightBitGray ? 8 : 4);

  if (OpenScannerDevice(kScannerDeviceName) == -1) {
    ReportDeviceError(owner, kErrorOpenDevice);
    return -1;
  }
  const INT16 inquiries[] = {command::kLineInquiryFirst, command::kBytesPerLine, command::kLineInquiryLast};
  for (INT16 parameter : inquiries) {
    INT16 value = 0;
    switch (AskLineInquiry(parameter, &value)) {
      case InquiryOutcome::NotSent:
        ReportDeviceError(owner, kErrorInquireCommand);
        return -1;
      case InquiryOutcome::NotRead:
        ReportDeviceError(owner, kErrorInquireData);
        return -1;
      case InquiryOutcome::Answered:
        break;
    }
    if (parameter != command::kBytesPerLine) continue;
    if (!DeviceLineFitsHostLine(value)) {
      // An answer that cannot be used is no better than one that cannot be read.
      scan.deviceBytesPerLine = 0;
      ReportDeviceError(owner, kErrorInquireData);
      return -1;
    }
    scan.deviceBytesPerLine = static_cast<WORD>(value);
  }
  if (!SendCommand(command::kStartScan)) {
    ReportDeviceError(owner, kErrorInquireCommand);
    return -1;
  }
  scan.resetPending = true;
  return 1;
}

INT16 SCANNERREAD(BYTE* destination, INT16 lines) {
  using namespace driver;
  const ScanState& scan = State().scan;
  const INT16 lineBytes = static_cast<INT16>(scan.deviceBytesPerLine);
  BYTE* line = destination;
  // Counting down from the request, so a request for no lines reads nothing.
  for (INT16 left = lines; left > 0; --left) {
    const INT16 n = ReadScannerDevice(line, lineBytes);
    // Tested before the length, so a read of no bytes is no error: the call ends early, reports
    // all lines and leaves the rest of the buffer as it was.
    if (n == 0) return lines;
    if (n != lineBytes) {
      ReportDeviceError(GetFocus(), kErrorImageData);
      return -1;
    }
    if (scan.deviceBitsPerPixel == 4) {
      ExpandNibbles(line, 1, n, n);
    } else {
      RespaceRows(line, 1, n, n);
    }
    line += scan.hostBytesPerLine;
  }
  return lines;
}

INT16 SCANNEREXIT() {
  using namespace driver;
  // The reset goes over the device, so it comes before the close; clearing the flag keeps a second
  // exit from sending it again.
  if (State().scan.resetPending) SendCommand(command::kReset);
  State().scan.resetPending = false;
  CloseScannerDevice();
  return 0;
}

}  // extern "C"
