// The decimal parsing the driver borrows from the host: it reads the scanner's numeric replies and
// the dialogs' edit fields with these, so they behave like the 16-bit runtime's atoi and strtol.
#pragma once

#include "win16/types.h"

namespace host {

// An optional minus sign, then digits, ended by the first other character; no blank or plus sign is
// skipped. A number past the 16-bit range saturates to -32768 or 32767. A null text reads as 0.
INT16 ParseInt16(const char* text);

// The same grammar in 32 bits, in bases 2 to 36 (and 0, which reads a 0x or 0 prefix), saturated on
// overflow; unlike the C library's strtol it skips no blank and takes no plus sign.
// `*end` (when not null) receives the first character after the number, or `text` when no digits.
LONG ParseLong(const char* text, char** end, INT16 base);

}  // namespace host
