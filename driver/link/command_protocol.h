// Commands and replies over the device channel. Every operation except ReportDeviceError expects
// the channel to be open already.
#pragma once

#include "win16/types.h"

namespace driver {

// 1 when every byte of the formatted command was written, else 0.
BOOL SendCommand(const char* format);
BOOL SendCommand(const char* format, INT16 value);

// Reads one byte at a time up to the first capital letter or limit - 1 bytes, then a NUL.
// 1 when a reply was read, 0 when a read failed.
BOOL ReadReply(char* buffer, INT16 limit);
// The number after the first marker letter (p, d, k or g); 0 when there is none.
INT16 ParseNumericReply(const char* text);

// Asks ESC *s<parameter>E and reads the block that answers it into `buffer` (limit + 1 bytes).
// Returns the data bytes placed there, at most `limit`; 0 on any failure.
INT16 InquireBlock(INT16 parameter, char* buffer, INT16 limit);
// The scanner's error status; 0 for no error and also when none could be read.
INT16 QueryErrorStatus();
// `which` is 'L' for the minimum, 'H' for the maximum; 0 on any failure.
INT16 InquireLimit(INT16 parameter, char which);

// Device error codes, shown as string kStringClearErrorFailed + code.
enum DeviceErrorCode : INT16 {
  kErrorClearError = 0,
  kErrorOpenDevice = 1,
  kErrorSetResolution = 2,
  kErrorSetScale = 3,
  kErrorSetParameters = 4,
  kErrorInquireCommand = 5,
  kErrorInquireData = 6,
  kErrorResetCommand = 7,
  kErrorImageData = 8,
};

inline constexpr const char* kMessageCaption = "DODE DOZ300u";
inline constexpr UINT kDeviceMessageStyle = 0x15;  // MB_RETRYCANCEL | MB_ICONHAND

// Shows the error, then clears the scanner's error when the channel is or can be opened.
void ReportDeviceError(HWND owner, INT16 code);

}  // namespace driver
