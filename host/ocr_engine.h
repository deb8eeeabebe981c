// Text recognition of a scanned page with Tesseract and the language data Debian installs. Only
// what a text layer needs comes out: the words with their boxes, line by line.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/page_image.h"

namespace host {

struct OcrWord {
  std::string text;                              // UTF-8
  int left = 0, top = 0, right = 0, bottom = 0;  // pixels, top left origin, right and bottom exclusive
};

struct OcrLine {
  int top = 0, bottom = 0;
  int baseline = 0;  // pixels from the top, where the letters of the line sit
  std::vector<OcrWord> words;
};

// Empty when `language` is a language name Tesseract would take ("eng", "deu", "eng+deu"), else
// why not. Names are letters, digits and underscores joined by '+', so a name can never reach
// outside the language data folder.
std::string CheckOcrLanguageName(std::string_view language);

class OcrEngine {
 public:
  // Loads the language data. Throws std::runtime_error when a name is malformed or its data is
  // not installed.
  explicit OcrEngine(const std::string& language);
  ~OcrEngine();
  OcrEngine(const OcrEngine&) = delete;
  OcrEngine& operator=(const OcrEngine&) = delete;

  // The text of a gray or 1-bit page, at the page's dpi (300 when unknown). One page at a time.
  std::vector<OcrLine> Recognize(const PageImage& page);

 private:
  struct Api;
  std::unique_ptr<Api> api_;
};

}  // namespace host
