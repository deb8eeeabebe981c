// What the host asks of libdozscan_process.so, the library that straightens, turns, crops and
// judges scanned pages with Leptonica and the recogniser's orientation detection. A scan that asks
// for none of it never opens the library, so a plain scan loads neither. The library keeps nothing
// of the host: it gets one page's pixels and the steps wanted, and hands back the new pixels and
// what it did. Every exception that leaves it is a std::runtime_error (or std::bad_alloc).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host::processing {

// One page as the scanner delivers it: packed rows without padding, 1 or 8 bits a pixel, a larger
// sample lighter, a 1-bit 0 black, the first pixel in the most significant bits.
struct Pixels {
  std::vector<std::uint8_t> rows;
  int width = 0, height = 0;
  int bitsPerPixel = 8;
  double dpi = 0;  // 0 when unknown; processing then assumes 300
};

// A rectangle of a page, in its pixels.
struct Box {
  int left = 0, top = 0, width = 0, height = 0;
};

// What to do with each page, in this order: rotate, turn upright, straighten, crop, judge blank.
struct Steps {
  int rotate = 0;  // clockwise: 0, 90, 180 or 270
  bool autoRotate = false;
  bool deskew = false;
  bool cropAuto = false;
  std::optional<Box> cropBox;              // a rectangle a person drew, on the page as turned
  std::optional<double> skipBlankPercent;  // judge the page blank below this share of ink

  bool Any() const {
    return rotate != 0 || autoRotate || deskew || cropAuto || cropBox.has_value() || skipBlankPercent.has_value();
  }
};

// Below this share of ink a page is blank unless the user gives another. Measured on the half-size
// sketch of letter pages at 300 dpi: "See overleaf." at 10 points covers 0.035 %, "Page 2" 0.019 %;
// two thousand specks of dust 0.0006 %, light bleed-through nothing.
inline constexpr double kDefaultBlankPercent = 0.005;

struct Outcome {
  Pixels page;
  bool blank = false;      // judged only when asked
  double inkPercent = 0;   // measured only for the blank check
  double skewDegrees = 0;  // the skew found (counter-clockwise positive); 0 when none was found
  int turnedDegrees = 0;   // clockwise turn made to bring the page upright, 0 to 270
  bool cropped = false;
  int cropLeft = 0, cropTop = 0;  // where the kept part began on the page before cropping
  // For the user, one short sentence each: what was done ("straightened by 2.3°") and what a step
  // could not do ("too little text to tell which way is up; left as it is").
  std::vector<std::string> notes;
  // Said even without progress: what the user would otherwise not expect (an empty glass kept whole).
  std::vector<std::string> warnings;
};

class PageProcessor {
 public:
  // Runs the steps on one page, which it takes: a page no step moves comes back in the outcome as
  // it is, not copied. A step that finds nothing keeps the pixels and says so in the notes; only a
  // failure (memory) throws.
  virtual Outcome Process(Pixels page, const Steps& steps) const = 0;

 protected:
  ~PageProcessor() = default;
};

inline constexpr const char* kProcessingLibraryFile = "libdozscan_process.so";
inline constexpr const char* kProcessingEntrySymbol = "DOZSCAN_PROCESS_MODULE";
// Raised whenever anything above changes, so a library left from another build is refused.
inline constexpr int kProcessingModuleVersion = 3;
using ProcessingEntryProc = const PageProcessor* (*)(int version);

// The library, looked for where the driver's module is (DOZ_MODULE_PATH, the executable's folder,
// ../lib/dozscan) and never closed. Throws std::runtime_error "cannot process pages: ..." naming the
// folders looked in when it is not found, and the file when it does not open.
const PageProcessor& LoadProcessingModule();

}  // namespace host::processing
