#include "host/processing/page_steps.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "host/processing/page_moves.h"

namespace host::processing {
namespace {

PixPtr Checked(PIX* pix) {
  if (pix == nullptr) throw std::bad_alloc();
  return PixPtr(pix);
}

// Leptonica reports every refusal on standard error; a step that finds nothing is no error here.
void QuietLeptonica() {
  static std::once_flag once;
  std::call_once(once, [] { setMsgSeverity(L_SEVERITY_NONE); });
}

int Millimetres(double mm, double dpi) { return std::max(1, int(std::lround(mm * dpi / 25.4))); }

PixPtr Gray(PIX* pix) { return Checked(pixGetDepth(pix) == 8 ? pixClone(pix) : pixConvertTo8(pix, 0)); }

// Dark pixels as 1 (Leptonica's black), cut at a level that leaves light bleed-through out.
PixPtr Ink(PIX* gray, int level) { return InkOf(gray, level); }

// Drops specks: components no larger than `size` pixels either way.
PixPtr WithoutSpecks(PIX* binary, int size) {
  return Checked(pixSelectBySize(binary, size, size, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr));
}

// A speck is no larger than half a millimetre either way on the page. On the sketch, where each
// sample stands for 2 × 2 and the darkest wins, a speck straddles samples and specks a pixel or two
// apart join, so the bar there is two samples above half the page's.
int SketchSpeck(double fullDpi) { return Millimetres(0.5, fullDpi) / 2 + 2; }

std::string Fixed(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

PixPtr ToPix(const Pixels& page) {
  const int depth = page.bitsPerPixel == 1 ? 1 : 8;
  PixPtr pix = Checked(pixCreateNoInit(page.width, page.height, depth));
  const std::size_t rowBytes = depth == 1 ? (std::size_t(page.width) + 7) / 8 : std::size_t(page.width);
  if (page.rows.size() < rowBytes * std::size_t(page.height)) throw std::runtime_error("the page has too few rows");
  l_uint32* data = pixGetData(pix.get());
  const int wpl = pixGetWpl(pix.get());
  // Leptonica keeps the pixels in 32-bit words, the first pixel in the most significant bits of the
  // word: each row's bytes go in in reading order and its words are turned round in place.
  const std::uint8_t lastByteMask = std::uint8_t(0xFF << ((8 - page.width % 8) % 8));
  InBands(page.height, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      l_uint32* words = data + std::size_t(y) * std::size_t(wpl);
      auto* line = reinterpret_cast<std::uint8_t*>(words);
      const std::uint8_t* source = page.rows.data() + std::size_t(y) * rowBytes;
      if (depth == 8) {
        std::memcpy(line, source, rowBytes);
      } else {
        // A scanned 0 is black, Leptonica's 1 is; the bits past the row's end stay clear.
        for (std::size_t i = 0; i < rowBytes; ++i) line[i] = std::uint8_t(~source[i]);
        if (rowBytes > 0) line[rowBytes - 1] &= lastByteMask;
      }
      std::memset(line + rowBytes, 0, std::size_t(wpl) * 4 - rowBytes);
      for (int i = 0; i < wpl; ++i) words[i] = __builtin_bswap32(words[i]);
    }
  });
  const int dpi = int(std::lround(page.dpi));
  pixSetResolution(pix.get(), dpi, dpi);
  return pix;
}

Pixels FromPix(PIX* pix, double dpi) {
  Pixels page;
  page.width = int(pixGetWidth(pix));
  page.height = int(pixGetHeight(pix));
  page.bitsPerPixel = pixGetDepth(pix) == 1 ? 1 : 8;
  page.dpi = dpi;
  PixPtr source = Checked(page.bitsPerPixel == 1 || pixGetDepth(pix) == 8 ? pixClone(pix) : pixConvertTo8(pix, 0));
  const std::size_t rowBytes = page.bitsPerPixel == 1 ? (std::size_t(page.width) + 7) / 8 : std::size_t(page.width);
  ReserveRows(page.rows, rowBytes * std::size_t(page.height));
  page.rows.resize(rowBytes * std::size_t(page.height));
  const l_uint32* data = pixGetData(source.get());
  const int wpl = pixGetWpl(source.get());
  const std::uint8_t lastByteMask = std::uint8_t(0xFF << ((8 - page.width % 8) % 8));
  InBands(page.height, [&](int first, int last) {
    std::vector<l_uint32> words(static_cast<std::size_t>(wpl));
    for (int y = first; y < last; ++y) {
      const l_uint32* line = data + std::size_t(y) * std::size_t(wpl);
      for (int i = 0; i < wpl; ++i) words[std::size_t(i)] = __builtin_bswap32(line[i]);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(words.data());
      std::uint8_t* target = page.rows.data() + std::size_t(y) * rowBytes;
      if (page.bitsPerPixel == 8) {
        std::memcpy(target, bytes, rowBytes);
      } else {
        for (std::size_t i = 0; i < rowBytes; ++i) target[i] = std::uint8_t(~bytes[i]);
        // Past the row's end the scanner's rows are white, as the writers expect.
        if (rowBytes > 0) target[rowBytes - 1] |= std::uint8_t(~lastByteMask);
      }
    }
  });
  return page;
}

PixPtr RotateOrthogonal(PIX* pix, int clockwiseDegrees) {
  const int quads = ((clockwiseDegrees / 90) % 4 + 4) % 4;
  return Checked(pixRotateOrth(pix, quads));
}

Skew FindSkew(PIX* pix) { return SkewOnSketch(SketchOf(pix).get()); }

Skew SkewOnSketch(PIX* sketch) { return SkewOnInk(Ink(sketch, 128).get()); }

Skew SkewOnInk(PIX* binary) {
  l_float32 angle = 0, confidence = 0;
  // The sweep at an eighth of the page's size finds the neighbourhood, the search at a quarter
  // narrows it to a few hundredths; ±10° is as crooked as a page put on the glass by hand lies.
  if (pixFindSkewSweepAndSearch(binary, &angle, &confidence, 4, 2, 12.0f, 0.5f, 0.01f) != 0) return {};
  // Leptonica's own bar for a peak that stands out from the sweep's other angles.
  constexpr l_float32 kMinConfidence = 3.0f;
  if (confidence < kMinConfidence) return {};
  // The last hundredths at the sketch's own size (half the page's), where the search would take a
  // dozen shears one after the other: the angles around are scored side by side instead, each as
  // the search scores them (lines that come out level make the sharpest steps between row sums).
  constexpr int kSide = 6;
  constexpr double kStep = 0.01;
  std::array<l_float32, 2 * kSide + 1> scores{};
  std::atomic<int> failed{0};
  InBands(
      int(scores.size()),
      [&](int first, int last) {
        for (int i = first; i < last; ++i) {
          const double degrees = angle + (i - kSide) * kStep;
          PIX* sheared =
              pixVShearCorner(nullptr, binary, l_float32(degrees * 3.14159265358979323846 / 180.0), L_BRING_IN_WHITE);
          if (sheared == nullptr || pixFindDifferentialSquareSum(sheared, &scores[std::size_t(i)]) != 0) ++failed;
          pixDestroy(&sheared);
        }
      },
      1, 1);
  if (failed != 0) throw std::bad_alloc();
  const std::size_t best = std::size_t(std::max_element(scores.begin(), scores.end()) - scores.begin());
  return Skew{true, angle + (int(best) - kSide) * kStep};
}

CropBox FindCrop(PIX* pix, double dpi) {
  return CropOnSketch(SketchOf(pix).get(), dpi, int(pixGetWidth(pix)), int(pixGetHeight(pix)));
}

CropBox CropOnSketch(PIX* sketch, double fullDpi, int fullWidth, int fullHeight) {
  PixPtr gray = Gray(sketch);
  const double dpi = fullDpi / 2;
  const int w = int(pixGetWidth(gray.get()));
  const int h = int(pixGetHeight(gray.get()));
  CropBox result;
  // The sheet is sought at half the sketch's size again, where the insides of its letters no longer
  // make light patches of their own: a sample there is four of the sketch.
  PixPtr coarse = w >= 2 && h >= 2 ? HalvedByMean(gray.get()) : Checked(pixClone(gray.get()));
  const int scale = w >= 2 && h >= 2 ? 2 : 1;
  const int cw = int(pixGetWidth(coarse.get()));
  const int ch = int(pixGetHeight(coarse.get()));
  // What the glass shows around the paper: the median of a strip along the four edges.
  const int strip = std::max(2, std::min(cw, ch) / 50);
  std::array<std::size_t, 256> histogram{}, edgeHistogram{};
  const l_uint32* data = pixGetData(coarse.get());
  const int wpl = pixGetWpl(coarse.get());
  for (int y = 0; y < ch; ++y) {
    const l_uint32* line = data + std::size_t(y) * std::size_t(wpl);
    const bool edgeRow = y < strip || y >= ch - strip;
    for (int x = 0; x < cw; ++x) {
      const std::uint8_t value = GET_DATA_BYTE(line, x);
      ++histogram[value];
      if (edgeRow || x < strip || x >= cw - strip) ++edgeHistogram[value];
    }
  }
  // The darkest level that `wanted` thousandths of the samples counted in `counts` do not exceed.
  const auto level = [](const std::array<std::size_t, 256>& counts, std::size_t wanted) {
    std::size_t total = 0;
    for (const std::size_t n : counts) total += n;
    const std::size_t samples = total * wanted / 1000;
    int value = 0;
    for (std::size_t seen = 0; value < 255 && (seen += counts[std::size_t(value)]) < samples;) ++value;
    return value;
  };
  const int edge = level(edgeHistogram, 500);
  // The paper's own level: the lightest of the page (all but the lightest half percent of its
  // samples), even where a small receipt lies on a large glass.
  const int paper = level(histogram, 995);

  // A sheet clearly lighter than the glass around it: the largest light region is the paper.
  constexpr int kPaperContrast = 48;
  if (paper - edge >= kPaperContrast) {
    PixPtr dark = Ink(coarse.get(), (paper + edge) / 2);
    PixPtr light = Checked(pixInvert(nullptr, dark.get()));
    BOXA* boxes = pixConnCompBB(light.get(), 4);
    if (boxes == nullptr) throw std::bad_alloc();
    l_int32 best = -1;
    long bestArea = 0;
    for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
      l_int32 bx = 0, by = 0, bw = 0, bh = 0;
      boxaGetBoxGeometry(boxes, i, &bx, &by, &bw, &bh);
      if (long(bw) * bh > bestArea) {
        bestArea = long(bw) * bh;
        best = i;
      }
    }
    // A light patch smaller than a stamp is not a sheet.
    const long minArea = long(Millimetres(20, dpi / scale)) * Millimetres(20, dpi / scale);
    if (best >= 0 && bestArea >= minArea) {
      l_int32 bx = 0, by = 0, bw = 0, bh = 0;
      boxaGetBoxGeometry(boxes, best, &bx, &by, &bw, &bh);
      result.left = bx * scale;
      result.top = by * scale;
      result.width = std::min(w, (bx + bw) * scale + (bx + bw == cw ? w - cw * scale : 0)) - result.left;
      result.height = std::min(h, (by + bh) * scale + (by + bh == ch ? h - ch * scale : 0)) - result.top;
      result.found = CropBox::Found::kPaper;
    }
    boxaDestroy(&boxes);
  }
  if (result.found == CropBox::Found::kNothing) {
    // The paper fills the glass (or cannot be told from it): keep what is printed on it.
    PixPtr ink = WithoutSpecks(Ink(gray.get(), 128).get(), SketchSpeck(fullDpi));
    const int edgeMargin = Millimetres(2, dpi);
    pixSetOrClearBorder(ink.get(), edgeMargin, edgeMargin, edgeMargin, edgeMargin, PIX_CLR);
    BOX* box = nullptr;
    if (pixClipBoxToForeground(ink.get(), nullptr, nullptr, &box) == 0 && box != nullptr) {
      boxGetGeometry(box, &result.left, &result.top, &result.width, &result.height);
      boxDestroy(&box);
      result.found = CropBox::Found::kContent;
    }
  }
  if (result.found == CropBox::Found::kNothing) return result;
  const int margin = Millimetres(result.found == CropBox::Found::kPaper ? 1 : 3, fullDpi);
  // Each sample of the sketch stands for 2 × 2 of the page's, the odd last ones with the sample before.
  const int right =
      std::min(fullWidth, 2 * (result.left + result.width) + (result.left + result.width == w ? 1 : 0) + margin);
  const int bottom =
      std::min(fullHeight, 2 * (result.top + result.height) + (result.top + result.height == h ? 1 : 0) + margin);
  const int left = std::max(0, 2 * result.left - margin);
  const int top = std::max(0, 2 * result.top - margin);
  result.left = left;
  result.top = top;
  result.width = right - left;
  result.height = bottom - top;
  return result;
}

double InkPercent(PIX* pix, double dpi) { return InkPercentOnSketch(SketchOf(pix).get(), dpi); }

InkMap MapInk(PIX* sketch) {
  InkMap map;
  PixPtr gray = Gray(sketch);
  // Bleed-through from the other side shows light gray and stays above the cut.
  map.ink = Ink(gray.get(), 128);
  PIX* ink = map.ink.get();
  const int w = int(pixGetWidth(ink)), h = int(pixGetHeight(ink));
  // The parts are found band by band, side by side. A part a band's edge cuts is left out: its
  // pieces could pass for specks, and left out of the boxes they count as ink.
  std::mutex mutex;
  InBands(
      h,
      [&](int first, int last) {
        BOX* rows = boxCreate(0, first, w, last - first);
        if (rows == nullptr) throw std::bad_alloc();
        PixPtr band(pixClipRectangle(ink, rows, nullptr));
        boxDestroy(&rows);
        if (!band) throw std::bad_alloc();
        BOXA* boxes = pixConnCompBB(band.get(), 8);
        if (boxes == nullptr) throw std::bad_alloc();
        std::vector<Box> found;
        for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
          Box box;
          boxaGetBoxGeometry(boxes, i, &box.left, &box.top, &box.width, &box.height);
          const bool cut = (first > 0 && box.top == 0) || (last < h && box.top + box.height == last - first);
          if (cut) continue;
          box.top += first;
          found.push_back(box);
        }
        boxaDestroy(&boxes);
        const std::lock_guard lock(mutex);
        map.components.insert(map.components.end(), found.begin(), found.end());
      },
      1, 256);
  return map;
}

namespace {

// The ink pixels of rows [top, bottom) and columns [left, right) of a binary image.
long CountInk(PIX* binary, int left, int top, int right, int bottom) {
  const l_uint32* data = pixGetData(binary);
  const int wpl = pixGetWpl(binary);
  long count = 0;
  for (int y = top; y < bottom; ++y) {
    const l_uint32* line = data + std::size_t(y) * std::size_t(wpl);
    for (int x = left; x < right;) {
      const int word = x / 32, bit = x % 32;
      const int take = std::min(32 - bit, right - x);
      const l_uint32 mask = take == 32 ? 0xFFFFFFFFu : ((1u << take) - 1) << (32 - bit - take);
      count += __builtin_popcount(line[word] & mask);
      x += take;
    }
  }
  return count;
}

}  // namespace

double InkPercentIn(const InkMap& map, const Box& part, double fullDpi) {
  const double dpi = fullDpi / 2;
  // The glass's edges throw shadows; specks of dust smaller than half a millimetre either way are
  // dropped. Only the specks' boxes are needed, not their pixels one by one: a box that small holds
  // its speck and nothing else.
  const int edgeMargin = Millimetres(3, dpi);
  const int left = part.left + edgeMargin, top = part.top + edgeMargin;
  const int right = part.left + part.width - edgeMargin, bottom = part.top + part.height - edgeMargin;
  const double area = double(part.width) * double(part.height);
  if (right <= left || bottom <= top || area <= 0) return 0;
  long count = CountInk(map.ink.get(), left, top, right, bottom);
  const int speck = SketchSpeck(fullDpi);
  for (const Box& c : map.components) {
    if (c.width > speck || c.height > speck) continue;
    const int x0 = std::max(left, c.left), y0 = std::max(top, c.top);
    const int x1 = std::min(right, c.left + c.width), y1 = std::min(bottom, c.top + c.height);
    if (x1 > x0 && y1 > y0) count -= CountInk(map.ink.get(), x0, y0, x1, y1);
  }
  return 100.0 * double(count) / area;
}

double InkPercentOnSketch(PIX* sketch, double fullDpi) {
  const Box whole{0, 0, int(pixGetWidth(sketch)), int(pixGetHeight(sketch))};
  return InkPercentIn(MapInk(sketch), whole, fullDpi);
}

namespace {

// The steps on `input`; `taken` is the same page when the caller gave it up.
Outcome RunStepsOn(const Pixels& input, Pixels* taken, const Steps& steps) {
  QuietLeptonica();
  const double dpi = input.dpi > 0 ? input.dpi : 300;
  Outcome out;
  // The page is copied only by the first step that moves its pixels.
  const Pixels* page = &input;
  Pixels moved;
  const auto take = [&](Pixels next) {
    moved = std::move(next);
    page = &moved;
  };
  // Made for the analysis of the page as it stands, and kept until its pixels move.
  PixPtr sketch;
  const auto sketchNow = [&]() -> PIX* {
    if (!sketch) sketch = SketchOf(*page);
    return sketch.get();
  };
  const auto moveTo = [&](Pixels next) {
    take(std::move(next));
    sketch.reset();
  };
  // A skew found but not yet turned back, left for the crop.
  std::optional<double> pendingSkew;
  if (steps.rotate % 360 != 0) {
    moveTo(TurnedPixels(*page, steps.rotate));
    out.notes.push_back("rotated by " + std::to_string(steps.rotate) + "° clockwise");
  }
  // A skew found while the page was read for its turn: a page that is not turned, or turned by half
  // a circle, keeps the angle of its lines.
  std::optional<Skew> skewFound;
  if (steps.autoRotate) {
    PixPtr ink = Ink(sketchNow(), 128);
    std::future<Skew> skewing;
    if (steps.deskew) skewing = std::async(std::launch::async, [&ink] { return SkewOnInk(ink.get()); });
    std::optional<int> turn = UprightTurnByPrint(ink.get());
    if (!turn) turn = UprightTurnByRecogniser(*page, dpi);
    if (skewing.valid()) {
      const Skew skew = skewing.get();
      if (!turn || *turn % 180 == 0) skewFound = skew;
    }
    if (!turn) {
      out.notes.push_back("too little text to tell which way is up; left as it is");
    } else if (*turn == 0) {
      out.notes.push_back("already upright");
    } else {
      moveTo(TurnedPixels(*page, *turn));
      out.turnedDegrees = *turn;
      out.notes.push_back("turned upright by " + std::to_string(*turn) + "° clockwise");
    }
  }
  if (steps.deskew) {
    const Skew skew = skewFound ? *skewFound : SkewOnSketch(sketchNow());
    if (!skew.found) {
      out.notes.push_back("no text lines to straighten by; left as it is");
    } else if (std::fabs(skew.degrees) < 0.05) {
      out.notes.push_back("already straight");
    } else {
      if (steps.cropAuto) {
        // The crop is sought on the sketch turned back, and only the part it keeps of the page is
        // turned back at full size.
        sketch = RotatedSketch(sketchNow(), skew.degrees);
        pendingSkew = skew.degrees;
      } else {
        PixPtr straightSketch;
        moveTo(RotatedPixels(*page, skew.degrees, &straightSketch));
        sketch = std::move(straightSketch);
      }
      out.skewDegrees = skew.degrees;
      out.notes.push_back("straightened by " + Fixed(skew.degrees, 1) + "°");
    }
  }
  // The ink of the sketch the crop reads, mapped beside the crop's own search when the blank check
  // follows, and the part of it the kept page is.
  std::optional<InkMap> inkMap;
  Box inkPart;
  if (steps.cropAuto) {
    PIX* cropSketch = sketchNow();
    std::future<InkMap> mapping;
    if (steps.skipBlankPercent && !steps.cropBox) {
      mapping = std::async(std::launch::async, [cropSketch] { return MapInk(cropSketch); });
    }
    const CropBox box = CropOnSketch(cropSketch, dpi, page->width, page->height);
    if (mapping.valid()) {
      inkMap = mapping.get();
      inkPart = Box{0, 0, int(pixGetWidth(cropSketch)), int(pixGetHeight(cropSketch))};
    }
    const int w = page->width, h = page->height;
    const bool keepAll = box.found == CropBox::Found::kNothing || (box.width >= w && box.height >= h);
    if (keepAll && pendingSkew) {
      PixPtr straightSketch = std::move(sketch);
      moveTo(RotatedPixels(*page, *pendingSkew));
      sketch = std::move(straightSketch);
    }
    if (box.found == CropBox::Found::kNothing) {
      out.warnings.push_back("found nothing on the glass to crop to; the whole page is kept");
    } else if (box.width >= w && box.height >= h) {
      out.notes.push_back("the content fills the page; not cropped");
    } else {
      const Box kept{box.left, box.top, box.width, box.height};
      moveTo(pendingSkew ? RotatedPixels(*page, *pendingSkew, nullptr, &kept) : ClippedPixels(*page, kept));
      // The sketch's samples stand for 2 x 2 of the page's.
      inkPart = Box{box.left / 2, box.top / 2, std::min(inkPart.width - box.left / 2, (box.width + 1) / 2),
                    std::min(inkPart.height - box.top / 2, (box.height + 1) / 2)};
      out.cropped = true;
      out.cropLeft = box.left;
      out.cropTop = box.top;
      out.notes.push_back(std::string("cropped to the ") +
                          (box.found == CropBox::Found::kPaper ? "paper" : "printed part") + " (" +
                          Fixed(box.width * 25.4 / dpi, 0) + " × " + Fixed(box.height * 25.4 / dpi, 0) + " mm)");
    }
  }
  if (steps.cropBox) {
    const int w = page->width, h = page->height;
    const Box& asked = *steps.cropBox;
    const int left = std::clamp(asked.left, 0, w), top = std::clamp(asked.top, 0, h);
    const int right = std::clamp(asked.left + std::max(asked.width, 0), 0, w);
    const int bottom = std::clamp(asked.top + std::max(asked.height, 0), 0, h);
    if (right - left < 1 || bottom - top < 1) {
      out.notes.push_back("the rectangle holds nothing of the page; not cropped");
    } else if (right - left < w || bottom - top < h) {
      moveTo(ClippedPixels(*page, Box{left, top, right - left, bottom - top}));
      out.cropped = true;
      out.cropLeft += left;
      out.cropTop += top;
      out.notes.push_back("cropped to " + Fixed((right - left) * 25.4 / dpi, 0) + " × " +
                          Fixed((bottom - top) * 25.4 / dpi, 0) + " mm");
    }
  }
  if (steps.skipBlankPercent) {
    out.inkPercent = inkMap ? InkPercentIn(*inkMap, inkPart, dpi) : InkPercentOnSketch(sketchNow(), dpi);
    out.blank = out.inkPercent < *steps.skipBlankPercent;
    if (out.blank) out.notes.push_back("blank: ink covers " + Fixed(out.inkPercent, 3) + " % of it");
  }
  if (page == &moved) {
    out.page = std::move(moved);
  } else if (taken != nullptr) {
    out.page = std::move(*taken);
  } else {
    out.page.width = input.width;
    out.page.height = input.height;
    out.page.bitsPerPixel = input.bitsPerPixel;
    out.page.dpi = input.dpi;
    ReserveRows(out.page.rows, input.rows.size());
    out.page.rows.assign(input.rows.begin(), input.rows.end());
  }
  return out;
}

}  // namespace

Outcome RunSteps(const Pixels& page, const Steps& steps) { return RunStepsOn(page, nullptr, steps); }

Outcome RunSteps(Pixels&& page, const Steps& steps) { return RunStepsOn(page, &page, steps); }

}  // namespace host::processing
