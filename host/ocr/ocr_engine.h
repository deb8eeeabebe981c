// Text recognition of a scanned page with Tesseract (in libdozscan_ocr.so) and the language data
// Debian installs. Only what a text layer needs comes out: the words with their boxes, line by line
// (host::OcrLine).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/images/page_image.h"
#include "host/ocr/ocr_module.h"

namespace host {

// The OCR languages whose data is installed ("eng", "deu", ...), sorted; the script detection data
// is not a language and is left out.
std::vector<std::string> InstalledOcrLanguages();

// Empty when `language` is a language name Tesseract would take ("eng", "deu", "eng+deu"), else
// why not. Names are letters, digits and underscores joined by '+', so a name can never reach
// outside the language data folder.
std::string CheckOcrLanguageName(std::string_view language);

class OcrEngine {
 public:
  // Loads the language data. Throws std::runtime_error when a name is malformed, its data is not
  // installed or libdozscan_ocr.so is not found.
  explicit OcrEngine(const std::string& language);
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // The text of a gray or 1-bit page, at the page's dpi (300 when unknown). One page at a time;
  // `cancelled` is asked now and then on this thread and ends the recognition with a throw.
  std::vector<OcrLine> Recognize(const PageImage& page, const RecognitionCancel& cancelled = {});

 private:
  std::unique_ptr<TextRecognizer> recognizer_;
};

}  // namespace host
