/*
 * Formats scanner commands, sends them over the open channel and turns the replies into numbers or
 * data blocks. Each inquiry sends its command first, then reads the answer at once, because
 * replies carry no queue of their own and arrive on the one shared channel. Failures come back as
 * 0, the same value as a genuine zero, so callers cannot tell the two apart.
 */
#include "driver/link/command_protocol.h"

#include "driver/host_imports.h"
#include "driver/link/device_channel.h"
#include "driver/link/scanner_commands.h"
#include "win16/format.h"

namespace driver {
namespace {

constexpr int kCommandBufferSize = 80;
constexpr INT16 kBlockHeaderLimit = 20;
constexpr INT16 kLimitReplyLimit = 40;
constexpr INT16 kErrorStatusLimit = 80;

BOOL WriteFormatted(const char* format, std::span<const win16::FormatArg> args) {
  char command[kCommandBufferSize];
  const int length = wvsprintf(command, sizeof command, format, args);
  // A partial write counts as failure, and so does the -1 of a closed channel.
  return WriteScannerDevice(command, static_cast<INT16>(length)) == length ? TRUE : FALSE;
}

}  // namespace

BOOL SendCommand(const char* format) { return WriteFormatted(format, {}); }

BOOL SendCommand(const char* format, INT16 value) {
  const win16::FormatArg args[] = {value};
  return WriteFormatted(format, args);
}

INT16 InquireBlock(INT16 parameter, char* buffer, INT16 limit) {
  buffer[0] = '\0';
  if (!SendCommand(command::kInquireValue, parameter)) return 0;
  // ReadReply stops at the first capital letter, so the header ends with its W and the data bytes
  // stay on the channel for the read below.
  char header[kBlockHeaderLimit];
  if (!ReadReply(header, kBlockHeaderLimit)) return 0;
  if (header[0] != '\x1b' || header[1] != '*' || header[2] != 's') return 0;
  char* end = nullptr;
  // For parameter 7, a reply of ESC*s7d5W passes: 7 matches, d ends it, and 5 before the W is the
  // data length.
  if (HOSTSTRTOL(header + 3, &end, 10) != LONG{parameter} || end == nullptr || *end != 'd') return 0;
  char* lengthEnd = nullptr;
  LONG length = HOSTSTRTOL(end + 1, &lengthEnd, 10);
  if (lengthEnd == nullptr || *lengthEnd != 'W' || length < 0) return 0;
  // Data beyond the limit is left on the channel; the next reader meets it first.
  if (length > limit) length = limit;
  // With limit 20 and 300 bytes announced, n is 20 and the NUL goes to buffer[20], hence the limit
  // + 1 bytes.
  const INT16 n = static_cast<INT16>(length);
  if (ReadScannerDevice(buffer, n) != n) return 0;
  buffer[n] = '\0';
  return n;
}

INT16 QueryErrorStatus() {
  if (!SendCommand(command::kInquireValue, command::kErrorStatus)) return 0;
  char reply[kErrorStatusLimit];
  if (!ReadReply(reply, kErrorStatusLimit)) return 0;
  return ParseNumericReply(reply);
}

INT16 InquireLimit(INT16 parameter, char which) {
  // Anything other than 'L' asks for the maximum.
  if (!SendCommand(which == 'L' ? command::kInquireMinimum : command::kInquireMaximum, parameter)) return 0;
  char reply[kLimitReplyLimit];
  if (!ReadReply(reply, kLimitReplyLimit)) return 0;
  return ParseNumericReply(reply);
}

}  // namespace driver
