// Pages the processing tests and benchmarks make themselves: paragraphs set in DejaVu Serif at 300 dpi, laid on a
// page, turned by known angles (by this fixture's own rotation, not the library's) and soiled with
// noise, specks and bleed-through.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "host/processing/processing_module.h"
#include "tests/fakes/document_tools.h"

namespace fakes::pages {

using Gray = fakes::ReadImage;

inline constexpr int kDpi = 300;

// A white sheet of `widthInches` × `heightInches`, `paper` its gray.
Gray Sheet(double widthInches, double heightInches, std::uint8_t paper = 255);
// `picture` laid on `page` with its top left corner at x, y (darkest wins).
void Lay(Gray& page, const Gray& picture, int x, int y);
// A letter page with `text` as a paragraph starting an inch from its top left.
Gray TextPage(const std::string& text, double points = 11);
// Turned counter-clockwise by `degrees` about the centre, same size, `outside` brought in; bilinear.
Gray Turned(const Gray& page, double degrees, std::uint8_t outside = 255);
// Turned clockwise by a multiple of 90°, pixel for pixel.
Gray TurnedOrthogonal(const Gray& page, int clockwiseDegrees);
// Gaussian noise of `sigma` and `specks` dark dots of up to `speckRadius` pixels.
void Soil(Gray& page, double sigma, int specks, int speckRadius, unsigned seed);
// The other side's text shining through: mirrored, and no darker than `lightest`.
void BleedThrough(Gray& page, const Gray& otherSide, std::uint8_t lightest);

host::processing::Pixels ToPixels(const Gray& page);
host::processing::Pixels ToLineArt(const Gray& page, int threshold = 128);
Gray FromPixels(const host::processing::Pixels& pixels);
// Random samples at odd sizes, so that rows end in the middle of a byte, of a Leptonica word and of a
// sketch's 2 × 2; line art's bits past a row's end are white, as the scanner's rows are.
host::processing::Pixels RandomPixels(int width, int height, int bits, unsigned seed, double dpi = 300);

// Paragraphs of ordinary prose, each different, for pages that must all be read alike.
const std::vector<std::string>& Paragraphs();

}  // namespace fakes::pages
