// Which way is up, from the recogniser's orientation and script detection (the osd data of
// tesseract-ocr-osd). The data is loaded once and kept, since a batch asks it of every page.
#include <tesseract/baseapi.h>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "host/processing/page_moves.h"
#include "host/processing/page_steps.h"

namespace host::processing {
namespace {

// Below this the detector is guessing: a page of a few words, or of pictures.
constexpr float kMinOrientationConfidence = 2.0f;
// A reading of the half-size page this sure is taken; below it the full page is read, since small
// print at half size is too small for the detector to be sure of.
constexpr float kSureAtHalfSize = 6.0f;

struct Reading {
  bool found = false;
  int degrees = 0;  // how far the page is turned clockwise
  float confidence = 0;
};

class OrientationDetector {
 public:
  OrientationDetector() {
    if (api_.Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) {
      throw std::runtime_error(
          "cannot turn pages upright: the orientation data of the recogniser (tesseract-ocr-osd) is not installed");
    }
    api_.SetVariable("debug_file", "/dev/null");
    api_.SetPageSegMode(tesseract::PSM_OSD_ONLY);
  }
  ~OrientationDetector() { api_.End(); }

  Reading Read(PIX* gray, double dpi) {
    api_.SetImage(gray);
    api_.SetSourceResolution(int(dpi));
    Reading reading;
    const char* script = nullptr;
    float scriptConfidence = 0;
    reading.found =
        api_.DetectOrientationScript(&reading.degrees, &reading.confidence, &script, &scriptConfidence);
    api_.Clear();
    return reading;
  }

 private:
  tesseract::TessBaseAPI api_;
};

// The half-size page first; the full page (made only then) when that reading is not sure.
std::optional<int> UprightTurn(PIX* half, double dpi, const std::function<PixPtr()>& full) {
  static std::mutex mutex;
  static std::unique_ptr<OrientationDetector> detector;
  const std::lock_guard lock(mutex);
  if (!detector) detector = std::make_unique<OrientationDetector>();
  Reading reading = detector->Read(half, dpi / 2);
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

}  // namespace

std::optional<int> FindUprightTurn(PIX* pix, double dpi) {
  PixPtr gray = Checked(pixGetDepth(pix) == 8 ? pixClone(pix) : pixConvertTo8(pix, 0));
  PixPtr half = Checked(pixScaleAreaMap2(gray.get()));
  return UprightTurn(half.get(), dpi, [&] { return Checked(pixClone(gray.get())); });
}

std::optional<int> FindUprightTurn(const Pixels& page, double dpi) {
  PixPtr half = HalfSizeOf(page);
  return UprightTurn(half.get(), dpi, [&] {
    PixPtr pix = ToPix(page);
    return Checked(pixGetDepth(pix.get()) == 8 ? pixClone(pix.get()) : pixConvertTo8(pix.get(), 0));
  });
}

}  // namespace host::processing
