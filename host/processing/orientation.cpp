// Which way is up: first from the print's ascenders and descenders, which take a few milliseconds
// and are sure of most pages of Latin print; where they are not sure, from the recogniser's
// orientation and script detection (the osd data of tesseract-ocr-osd), which reads any script it
// knows but takes tens of milliseconds. Its data is loaded once and kept, since a batch asks it of
// every page.
#include <tesseract/baseapi.h>
#include <tesseract/osdetect.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "host/processing/page_moves.h"
#include "host/processing/page_steps.h"

namespace host::processing {
namespace {

// Below this the detector is guessing: a page of a few words, or of pictures.
constexpr float kMinOrientationConfidence = 2.0f;
// A reading of the half-size page this sure is taken; below it the full page is read, since small
// print at half size is too small for the detector to be sure of.
constexpr float kSureAtHalfSize = 6.0f;
// The half-size page is read in this many bands side by side, each by a detector of its own that
// tries this many characters: the detector's time goes into trying characters one after the other,
// and the bands' scores add up as one reading of them all.
constexpr int kBands = 4;
constexpr const char* kCharactersPerBand = "15";

struct Reading {
  bool found = false;
  int degrees = 0;  // how far the page is turned clockwise
  float confidence = 0;
};

// The detector's own verdict from its scores for the four turns: the best, and by how far it leads.
Reading FromScores(const std::array<float, 4>& scores) {
  Reading reading;
  std::array<int, 4> order{0, 1, 2, 3};
  std::sort(order.begin(), order.end(), [&](int a, int b) { return scores[std::size_t(a)] > scores[std::size_t(b)]; });
  reading.found = true;
  reading.degrees = order[0] * 90;
  reading.confidence = scores[std::size_t(order[0])] - scores[std::size_t(order[1])];
  return reading;
}

class OrientationDetector {
 public:
  explicit OrientationDetector(const char* characters = nullptr) {
    if (api_.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
      throw std::runtime_error(
          "cannot turn pages upright: the orientation data of the recogniser (tesseract-ocr-osd) is not installed");
    }
    api_.SetVariable("debug_file", "/dev/null");
    if (characters != nullptr) api_.SetVariable("min_characters_to_try", characters);
    api_.SetPageSegMode(tesseract::PSM_OSD_ONLY);
  }
  OrientationDetector(const OrientationDetector&) = delete;
  OrientationDetector& operator=(const OrientationDetector&) = delete;
  ~OrientationDetector() { api_.End(); }

  // The scores for the four turns; all 0 where the detector found nothing to read.
  std::array<float, 4> Scores(PIX* gray, double dpi) {
    api_.SetImage(gray);
    api_.SetSourceResolution(int(dpi));
    tesseract::OSResults results;
    std::array<float, 4> scores{};
    if (api_.DetectOS(&results))
      std::copy(std::begin(results.orientations), std::end(results.orientations), scores.begin());
    api_.Clear();
    return scores;
  }

  Reading Read(PIX* gray, double dpi) {
    api_.SetImage(gray);
    api_.SetSourceResolution(int(dpi));
    Reading reading;
    const char* script = nullptr;
    float scriptConfidence = 0;
    reading.found = api_.DetectOrientationScript(&reading.degrees, &reading.confidence, &script, &scriptConfidence);
    api_.Clear();
    return reading;
  }

 private:
  tesseract::TessBaseAPI api_;
};

PixPtr Checked(PIX* pix);

// The half-size page in bands, read side by side.
Reading ReadInBands(std::array<std::unique_ptr<OrientationDetector>, kBands>& detectors, PIX* half, double dpi) {
  const int w = int(pixGetWidth(half)), h = int(pixGetHeight(half));
  // A strip of fewer rows than bands is left to the reading of the whole.
  if (h < kBands) return {};
  // Bands of equal print, so that each holds as many characters to try, wherever the text lies;
  // print counted by its edges, so that a dark lid around the sheet counts for nothing.
  std::vector<long> ink(std::size_t(h) + 1, 0);
  const l_uint32* data = pixGetData(half);
  const int wpl = pixGetWpl(half);
  for (int y = 0; y < h; ++y) {
    const l_uint32* line = data + std::size_t(y) * std::size_t(wpl);
    long edges = 0;
    bool wasDark = false;
    for (int x = 0; x < w; ++x) {
      const bool dark = GET_DATA_BYTE(line, x) < 128;
      edges += dark != wasDark ? 1 : 0;
      wasDark = dark;
    }
    ink[std::size_t(y) + 1] = ink[std::size_t(y)] + edges;
  }
  std::array<int, kBands + 1> edges{};
  edges[kBands] = h;
  for (int b = 1; b < kBands; ++b) {
    const long share = ink[std::size_t(h)] * b / kBands;
    edges[std::size_t(b)] = int(std::lower_bound(ink.begin(), ink.end(), share) - ink.begin());
    edges[std::size_t(b)] = std::clamp(edges[std::size_t(b)], edges[std::size_t(b) - 1] + 1, h - (kBands - b));
  }
  std::array<std::array<float, 4>, kBands> scores{};
  InBands(
      kBands,
      [&](int first, int last) {
        for (int b = first; b < last; ++b) {
          const int top = edges[std::size_t(b)], bottom = edges[std::size_t(b) + 1];
          BOX* box = boxCreate(0, top, w, bottom - top);
          if (box == nullptr) throw std::bad_alloc();
          PixPtr band(pixClipRectangle(half, box, nullptr));
          boxDestroy(&box);
          if (!band) throw std::bad_alloc();
          scores[std::size_t(b)] = detectors[std::size_t(b)]->Scores(band.get(), dpi);
        }
      },
      1, 1);
  std::array<float, 4> total{};
  for (const auto& band : scores) {
    for (std::size_t i = 0; i < 4; ++i) total[i] += band[i];
  }
  return FromScores(total);
}

// The half-size page first; the full page (made only then) when that reading is not sure.
std::optional<int> UprightTurn(PIX* half, double dpi, const std::function<PixPtr()>& full) {
  static std::mutex mutex;
  static std::unique_ptr<OrientationDetector> detector;
  static std::array<std::unique_ptr<OrientationDetector>, kBands> bandDetectors;
  const std::lock_guard lock(mutex);
  if (!detector) detector = std::make_unique<OrientationDetector>();
  for (auto& d : bandDetectors) {
    if (!d) d = std::make_unique<OrientationDetector>(kCharactersPerBand);
  }
  Reading reading = ReadInBands(bandDetectors, half, dpi / 2);
  if (!reading.found || reading.confidence < kSureAtHalfSize) {
    PixPtr gray = full();
    reading = detector->Read(gray.get(), dpi);
  }
  if (!reading.found || reading.confidence < kMinOrientationConfidence) return std::nullopt;
  // The detector says how far the page is turned clockwise; turning it on by the rest of the
  // circle brings it back.
  return (360 - reading.degrees % 360) % 360;
}

PixPtr Checked(PIX* pix) {
  if (pix == nullptr) throw std::bad_alloc();
  return PixPtr(pix);
}

// How sure Leptonica's up-down measure is that the print stands the way it is shown (positive) or
// stands on its head (negative): twice the ascenders' lead over the descenders, over the square
// root of their number.
float UpDownConfidence(PIX* ink) {
  l_float32 confidence = 0;
  if (pixUpDownDetect(ink, &confidence, 0, 0, 0) != 0) throw std::bad_alloc();
  return confidence;
}

// A sure reading: a confidence of 8 (about 30 ascenders more than descenders in 900), two and a half
// times that of the other axis.
constexpr float kMinPrintConfidence = 8.0f;
constexpr float kMinPrintRatio = 2.5f;
// The lead per part of the print (the confidence over the square root of the ink's connected parts):
// Latin print, where ascenders far outnumber descenders, shows 0.6 to 0.9 whatever the page's
// length; Cyrillic and Greek print, whose descenders are as common as their ascenders, stay below
// 0.25 (and lean the wrong way), and are left to the recogniser however long the page.
constexpr float kMinLeadPerPart = 0.4f;

}  // namespace

std::optional<int> UprightTurnByPrint(PIX* ink) {
  // The print as shown and turned a quarter clockwise, each in three bands side by side: rows of
  // the print as shown, columns (turned, the rows of the turned print) for the other. Each band's
  // confidence weighs by the root of its parts, as the confidence of the whole would count them.
  constexpr int kBandsEach = 3;
  const int w = int(pixGetWidth(ink)), h = int(pixGetHeight(ink));
  std::array<float, 2 * kBandsEach> confidence{};
  std::array<l_int32, 2 * kBandsEach> parts{};
  const auto measure = [&](int band) {
    const bool turned = band >= kBandsEach;
    const int b = band % kBandsEach, extent = turned ? w : h;
    const int first = extent * b / kBandsEach, last = extent * (b + 1) / kBandsEach;
    if (last <= first) return;
    BOX* box = turned ? boxCreate(first, 0, last - first, h) : boxCreate(0, first, w, last - first);
    if (box == nullptr) throw std::bad_alloc();
    PixPtr part(pixClipRectangle(ink, box, nullptr));
    boxDestroy(&box);
    if (!part) throw std::bad_alloc();
    if (turned) part = Checked(pixRotate90(part.get(), 1));
    confidence[std::size_t(band)] = UpDownConfidence(part.get());
    if (pixCountConnComp(part.get(), 8, &parts[std::size_t(band)]) != 0) throw std::bad_alloc();
  };
  InBands(
      2 * kBandsEach,
      [&](int first, int last) {
        for (int band = first; band < last; ++band) measure(band);
      },
      1, 1);
  const auto combined = [&](int from) {
    double weighted = 0, total = 0;
    for (int b = from; b < from + kBandsEach; ++b) {
      weighted += double(confidence[std::size_t(b)]) * std::sqrt(double(parts[std::size_t(b)]));
      total += parts[std::size_t(b)];
    }
    return std::pair{total > 0 ? float(weighted / std::sqrt(total)) : 0.0f, total};
  };
  const auto [asShown, shownParts] = combined(0);
  const auto [turned, turnedParts] = combined(kBandsEach);
  const float major = std::max(std::fabs(asShown), std::fabs(turned));
  const float minor = std::min(std::fabs(asShown), std::fabs(turned));
  const double partsOfMajor = std::fabs(asShown) > std::fabs(turned) ? shownParts : turnedParts;
  if (partsOfMajor <= 0 || major < kMinPrintConfidence || major < kMinPrintRatio * minor ||
      major / std::sqrt(partsOfMajor) < kMinLeadPerPart) {
    return std::nullopt;
  }
  if (std::fabs(asShown) > std::fabs(turned)) return asShown > 0 ? 0 : 180;
  // Print that stands upright once turned a quarter clockwise needs that quarter; print that then
  // stands on its head needs the other three.
  return turned > 0 ? 90 : 270;
}

std::optional<int> UprightTurnByRecogniser(const Pixels& page, double dpi) {
  // Nothing too small to be halved holds text.
  if (page.width < 2 || page.height < 2) return std::nullopt;
  PixPtr half = HalfSizeOf(page);
  return UprightTurn(half.get(), dpi, [&] {
    PixPtr pix = ToPix(page);
    return Checked(pixGetDepth(pix.get()) == 8 ? pixClone(pix.get()) : pixConvertTo8(pix.get(), 0));
  });
}

std::optional<int> FindUprightTurn(PIX* pix, double dpi) { return FindUprightTurn(FromPix(pix, dpi), dpi); }

std::optional<int> FindUprightTurn(const Pixels& page, double dpi) {
  PixPtr sketch = SketchOf(page);
  PixPtr ink = InkOf(sketch.get(), 128);
  if (const std::optional<int> turn = UprightTurnByPrint(ink.get())) return turn;
  return UprightTurnByRecogniser(page, dpi);
}

}  // namespace host::processing
