// The steps of page processing on Leptonica's images, each usable on its own (the tests and the
// benchmark measure them one by one). Part of libdozscan_process.so; the host never links them.
#pragma once

#include <leptonica/allheaders.h>

#include <memory>
#include <optional>
#include <vector>

#include "host/processing/processing_module.h"

namespace host::processing {

struct PixFree {
  void operator()(PIX* pix) const {
    PIX* p = pix;
    pixDestroy(&p);
  }
};
using PixPtr = std::unique_ptr<PIX, PixFree>;

// Leptonica's images and ours; a failed allocation throws std::bad_alloc.
PixPtr ToPix(const Pixels& page);
Pixels FromPix(PIX* pix, double dpi);

// Clockwise by a multiple of 90°: the same pixels moved, none changed.
PixPtr RotateOrthogonal(PIX* pix, int clockwiseDegrees);

struct Skew {
  bool found = false;  // false: no text lines (or none straight enough) to measure by
  double degrees = 0;  // counter-clockwise positive, within ±10
};
Skew FindSkew(PIX* pix);

struct CropBox {
  enum class Found { kNothing, kPaper, kContent } found = Found::kNothing;
  int left = 0, top = 0, width = 0, height = 0;
};
// The paper on a darker glass, or the printed content where the paper fills the glass, with a small
// margin; kNothing on an empty glass.
CropBox FindCrop(PIX* pix, double dpi);

// Share of the page that is ink, in percent, once speckles, bleed-through and the glass's edges are
// left out.
double InkPercent(PIX* pix, double dpi);

// The clockwise turn that brings the page upright, from its print's ascenders and descenders where
// they are sure and from the recogniser's orientation detection where not; nullopt when there is
// too little text to tell.
std::optional<int> FindUprightTurn(PIX* pix, double dpi);

// The analyses above on the half-size sketch (page_moves.h) of a page at `dpi`, results in the full
// page's pixels: what RunSteps uses, since it makes the sketch once for the steps that share it.
Skew SkewOnSketch(PIX* sketch);
// SkewOnSketch on the sketch's ink (its cut at the middle gray, as a binary image).
Skew SkewOnInk(PIX* ink);
CropBox CropOnSketch(PIX* sketch, double dpi, int fullWidth, int fullHeight);
double InkPercentOnSketch(PIX* sketch, double dpi);

// The ink of a sketch and the boxes of its connected parts, for measuring a part of it.
struct InkMap {
  PixPtr ink;
  std::vector<Box> components;
};
InkMap MapInk(PIX* sketch);
// InkPercentOnSketch of the part `part` (in the sketch's samples) as if it were a sketch of its own.
double InkPercentIn(const InkMap& map, const Box& part, double dpi);

// As FindUprightTurn, on the page's own rows.
std::optional<int> FindUprightTurn(const Pixels& page, double dpi);
// Its two opinions one by one. By the print, from the sketch's ink: nullopt where the measure is not
// sure (little print, capitals or figures only, or a script whose letters do not rise above the line
// as often as Latin ones do). By the recogniser: the half-size page first, the full page only when
// that reading is not sure; nullopt where there is too little text to tell.
std::optional<int> UprightTurnByPrint(PIX* ink);
std::optional<int> UprightTurnByRecogniser(const Pixels& page, double dpi);

// All the steps asked, in their order. A page taken that no step moves is moved into the outcome
// instead of copied.
Outcome RunSteps(const Pixels& page, const Steps& steps);
Outcome RunSteps(Pixels&& page, const Steps& steps);

}  // namespace host::processing
