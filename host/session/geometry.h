// How a selection on the page becomes image pixels and how long a host line is. The scanner counts
// pixels the same way, so the host's image size and the scanner's line count never disagree.
#pragma once

#include <cstdint>

#include "host/session/host_records.h"
#include "win16/types.h"

namespace host {

// Pixels along an extent of `units` 1/720 inch at `resolution` dots per inch and `scale` percent:
// floor(units × resolution × scale / 72000), saturated to 16 bits.
INT16 UnitsToPixels(std::int64_t units, INT16 resolution, INT16 scale);

// The selection in pixels as left, top, right, bottom; right and bottom are the left and top plus
// the extent, each extent converted on its own as the scanner converts P and Q.
PageRect RectToPixels(const PageRect& tenths, INT16 resolution, INT16 scale);

// Bytes of one host line: the packed pixels rounded up to a multiple of 4. Never below the line
// the scanner sends (⌈px/8⌉, px, or ⌈px/2⌉ widened to 2⌈px/2⌉). 0 for an empty or negative width.
LONG BytesPerLine(LONG width, INT16 bitsPerPixel);

// Effective dots per inch of the written image.
double EffectiveDpi(INT16 resolution, INT16 scale);

}  // namespace host
