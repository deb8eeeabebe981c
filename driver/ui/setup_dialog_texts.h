// How the hardware information dialog turns the scanner's answers into the texts it shows.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace driver {

// The string that names the error in a reply to the current-error inquiry, as the reply was read
// (ESC at position 0, the marker letter at 6).
UINT ErrorStringIdForReply(const char* reply);
// Formats a firmware date code block ("3215...") as kStringDateCodeFormat makes it ("1992, Week #15").
void FormatDateCode(const char* block, char* text, std::size_t size);

}  // namespace driver
