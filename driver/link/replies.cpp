#include "driver/host_imports.h"
#include "driver/link/command_protocol.h"
#include "driver/link/device_channel.h"

namespace driver {

BOOL ReadReply(char* buffer, INT16 limit) {
  INT16 count = 0;
  for (;;) {
    if (ReadScannerDevice(buffer + count, 1) != 1) return FALSE;
    const char c = buffer[count];
    ++count;
    // The cut comes before the terminator test: callers rely on a long reply being cut at exactly
    // limit - 1 bytes, with the rest left on the channel for the next reader.
    if (count >= limit - 1) break;
    if (c >= 'A' && c <= 'Z') break;
  }
  buffer[count] = '\0';
  return TRUE;
}

INT16 ParseNumericReply(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == 'p' || *p == 'd' || *p == 'k' || *p == 'g') return HOSTATOI(p + 1);
  }
  return 0;
}

}  // namespace driver
