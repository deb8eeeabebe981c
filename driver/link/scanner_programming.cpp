/*
 * Turns the current settings into the scanner's fourteen parameter commands and sends them.
 * BuildParameterCommands first lays the whole set out as a table, choosing two entries by scan
 * mode; ProgramScanner then works through it, asking for the error status after each command and
 * stopping at the first failure.
 */
#include "driver/data_segment.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"
#include "driver/link/scan_acquisition.h"
#include "driver/link/scanner_commands.h"
#include "driver/settings/scan_settings.h"
#include "win16/gdi.h"
#include "win16/user/focus.h"

namespace driver {
namespace {

// `value` counts only with hasValue; otherwise the format is already complete and is sent without
// an argument.
struct ParameterCommand {
  const char* format;
  bool hasValue;
  INT16 value;
};

constexpr int kParameterCommandCount = 14;

// There are 720 units to the inch of 254 tenths of a millimetre: a width of 2100 gives 5953.
INT16 ToDeviceUnits(INT16 tenthsOfMillimetre) { return MulDiv(tenthsOfMillimetre, 720, 254); }

// The whole parameter set in the order the scanner takes it.
void BuildParameterCommands(const ScanSettings& s, ParameterCommand (&commands)[kParameterCommandCount]) {
  ParameterCommand dataType, dataDetail;
  if (s.mode == kModeGrayscale) {
    dataType = {command::kDataTypeGray, false, 0};
    dataDetail = {command::kGrayDepth, false, 0};
  } else if (s.mode >= 1 && s.mode <= 4) {
    dataType = {command::kDataTypeHalftone, false, 0};
    dataDetail = {command::kHalftonePattern, true, static_cast<INT16>(s.mode - 1)};
  } else {
    dataType = {command::kDataTypeLineArt, false, 0};
    dataDetail = {command::kAutoBackground, true, s.autoBackground};
  }
  // Width and height are converted from the difference of the edges, not from the converted edges,
  // so rounding can part them: 100 to 200 gives edges 283 and 567 but a width of 283.
  const ParameterCommand table[kParameterCommandCount] = {
      {command::kResolution, true, s.resolution},
      {command::kResolutionSecond, true, s.resolution},
      {command::kWindowLeft, true, ToDeviceUnits(s.left)},
      {command::kWindowTop, true, ToDeviceUnits(s.top)},
      {command::kWindowWidth, true, ToDeviceUnits(static_cast<INT16>(s.right - s.left))},
      {command::kWindowHeight, true, ToDeviceUnits(static_cast<INT16>(s.bottom - s.top))},
      dataType,
      dataDetail,
      // The scanner's polarity is the opposite of the setting: 1 is the normal image.
      {command::kPolarity, true, static_cast<INT16>(s.inverse == 0 ? 1 : 0)},
      {command::kMirror, true, s.mirror},
      {command::kScale, true, s.scale},
      {command::kScaleSecond, true, s.scale},
      {command::kBrightness, true, s.brightness},
      {command::kContrast, true, s.contrast},
  };
  for (int i = 0; i < kParameterCommandCount; ++i) commands[i] = table[i];
}

}  // namespace

BOOL ProgramScanner() {
  if (OpenScannerDevice(kScannerDeviceName) == -1) {
    ReportDeviceError(GetFocus(), kErrorOpenDevice);
    return FALSE;
  }
  ParameterCommand commands[kParameterCommandCount];
  BuildParameterCommands(CurrentSettings(), commands);
  for (const ParameterCommand& c : commands) {
    const BOOL sent = c.hasValue ? SendCommand(c.format, c.value) : SendCommand(c.format);
    // A command that could not be sent is not followed by an inquiry. After a failure, the retry
    // in SCANNERSTART sends the whole table again from the top.
    if (!sent || QueryErrorStatus() != 0) {
      // The report clears the scanner's error, so a retry starts on a clean scanner.
      ReportDeviceError(GetFocus(), kErrorSetParameters);
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace driver
