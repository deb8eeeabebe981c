/*
 * Pairs the string ids with the texts shown in captions, dialogs and messages. Other code reaches
 * some texts by arithmetic on the ids, so the numbering matters as much as the wording. Some texts
 * are formats, whose conversions must keep matching the arguments passed with them.
 */
#include "driver/resources/driver_resources.h"
#include "driver/resources/resource_ids.h"

namespace driver {

// Two runs depend on consecutive ids. FillComboBox loads the mode names from 10 to 15 in turn, so
// mode 5 is 10 + 5 = 15, "Grayscale". Device error code 3 is 33 + 3 = 36, the scale factor report.
// A text inserted inside either run shifts the names after it.
std::vector<win16::StringEntry> DriverStringTable() {
  // The model name is loaded into a 16-byte field, so it can have at most 15 characters before its
  // NUL.
  return {
      {kStringTitle, "DODE DOZ300u Scanner Driver"},
      {kStringModelName, "DODE DOZ300u"},
      {kStringVersionFormat, "VERSION %s"},
      {kStringRangeFormat, " (%d..%d)"},
      {kStringScannerReady, "Scanner Ready"},
      {kStringScannerNotReady, "Scanner is Not Ready"},
      {kStringTransmissionError, "Transmission Error to Scanner"},
      {kStringScannerError, "Scanner Error"},
      {kStringDriverError, "Driver error"},
      {kStringLineArt, "Line Art"},
      {kStringHalftone8x8Fatting, "Halftone: 8x8 Fatting"},
      {kStringHalftone4x4Fatting, "Halftone: 4x4 Fatting"},
      {kStringHalftone4x4Bayer, "Halftone: 4x4 Bayer"},
      {kStringHalftone4x4Vertical, "Halftone: 4x4 Vertical"},
      {kStringGrayscale, "Grayscale"},
      {kStringCommandError, "Command Error"},
      {kStringUnknownCommand, "Unknown Command"},
      {kStringParameterError, "Parameter Error"},
      {kStringIllegalWindow, "Illegal Window"},
      {kStringScalingError, "Scaling Error"},
      {kStringPaperJam, "Paper Jam"},
      {kStringHardwareFailure, "Hardware Failure"},
      {kStringUnknownError, "Unknown Error  "},
      {kStringNoError, "None"},
      {kStringDateCodeFormat, "19%2d, Week #%s"},
      {kStringDeviceMissing, "DIRUV.SYS is not present!"},
      {kStringScanStopped, "Scan Stopped."},
      {kStringScanAborted, "Scan Aborted."},
      {kStringScanOutOfMemory, "Not enough memory to create image."},
      {kStringPrescanStopped, "Prescan Stopped."},
      {kStringPrescanAborted, "Prescan Aborted."},
      {kStringPrescanOutOfMemory, "Not enough memory to create page window."},
      {kStringClearErrorFailed, "Error performing Clear Error command."},
      {kStringOpenDeviceFailed, "Error opening the scanner device."},
      {kStringSetResolutionFailed, "Error setting scan resolution."},
      {kStringSetScaleFailed, "Error setting scan scale factor."},
      {kStringSetParametersFailed, "Error setting scan parameters."},
      {kStringInquireCommandFailed, "Error performing Inquire command."},
      {kStringInquireDataFailed, "Error reading Inquire data."},
      {kStringResetCommandFailed, "Error performing Reset command."},
      {kStringImageDataFailed, "Error reading Image data."},
  };
}

}  // namespace driver
