// Which way is up, from the recogniser's orientation and script detection (the osd data of
// tesseract-ocr-osd). The data is loaded once and kept, since a batch asks it of every page.
#include <tesseract/baseapi.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "host/processing/page_steps.h"

namespace host::processing {
namespace {

// Below this the detector is guessing: a page of a few words, or of pictures.
constexpr float kMinOrientationConfidence = 2.0f;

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

  std::optional<int> UprightTurn(PIX* gray, double dpi) {
    api_.SetImage(gray);
    api_.SetSourceResolution(int(dpi));
    int degrees = 0;
    float confidence = 0, scriptConfidence = 0;
    const char* script = nullptr;
    const bool found = api_.DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence);
    api_.Clear();
    if (!found || confidence < kMinOrientationConfidence) return std::nullopt;
    // The detector says how far the page is turned clockwise; turning it on by the rest of the
    // circle brings it back.
    return (360 - degrees % 360) % 360;
  }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace

std::optional<int> FindUprightTurn(PIX* pix, double dpi) {
  static std::mutex mutex;
  static std::unique_ptr<OrientationDetector> detector;
  PixPtr gray(pixGetDepth(pix) == 8 ? pixClone(pix) : pixConvertTo8(pix, 0));
  if (!gray) throw std::bad_alloc();
  const std::lock_guard lock(mutex);
  if (!detector) detector = std::make_unique<OrientationDetector>();
  return detector->UprightTurn(gray.get(), dpi);
}

}  // namespace host::processing
