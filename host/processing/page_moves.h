// The full-size pixel work of page processing, done on the page's own packed rows in bands on a few
// threads: a page of 300 dpi gray is ten megabytes, and Leptonica, single-threaded and with its pixels
// in byte-swapped words, spends more on getting a page in and out than on the analyses. The analyses
// themselves run on a sketch: the page at half size, each sample the darkest of its 2 × 2, so that a
// cut at any level is exactly the full-size cut reduced by "any of four" (Leptonica's own first
// reduction for the skew search).
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "host/processing/page_steps.h"

namespace host::processing {

// Clockwise by a multiple of 90°: the same pixels moved.
Pixels TurnedPixels(const Pixels& page, int clockwiseDegrees);

// Turned back by a skew of `degrees` (counter-clockwise positive) about the centre, same size,
// white brought in; gray interpolated, line art sampled so that it stays two-tone.
// With `sketch`, the result's sketch is made in the same pass; with `window`, only that part of the
// result is made (as ClippedPixels of the whole would give it).
Pixels RotatedPixels(const Pixels& page, double degrees, PixPtr* sketch = nullptr, const Box* window = nullptr);

// The part `box` of the page, which must lie within it.
Pixels ClippedPixels(const Pixels& page, const Box& box);

// The half-size sketch as 8-bit gray: the darkest of each 2 × 2 (for line art, black where any of the
// four is), the odd last row and column left out as Leptonica's reductions do.
PixPtr SketchOf(const Pixels& page);
PixPtr SketchOf(PIX* pix);

// The ink of an 8-bit image: 1 (Leptonica's black) where a sample is darker than `level`, as
// pixThresholdToBinary cuts it, made in bands.
PixPtr InkOf(PIX* gray, int level);

// An 8-bit image halved as pixScaleAreaMap2 halves it (each sample the mean of its 2 × 2, rounded
// down), made in bands.
PixPtr HalvedByMean(PIX* gray);

// A sketch turned back as RotatedPixels turns its page: close to the sketch of the page turned
// back, at a quarter of the cost.
PixPtr RotatedSketch(PIX* sketch, double degrees);

// The page at half size, each sample the mean of its 2 × 2, as 8-bit gray (what the recogniser reads
// best when it is shown less).
PixPtr HalfSizeOf(const Pixels& page);

// Room for `size` bytes of rows, in large pages where the system gives them.
void ReserveRows(std::vector<std::uint8_t>& rows, std::size_t size);

// Runs f(first, last) over [0, rows) in a few bands at the same time, each band but the last
// starting and ending on a multiple of `align`, and none of fewer than `minRows` rows (a band of a
// page's rows costs more than starting a thread only from about a hundred on).
void InBands(int rows, const std::function<void(int, int)>& f, int align = 1, int minRows = 128);

}  // namespace host::processing
