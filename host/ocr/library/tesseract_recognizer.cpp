// Text recognition with Tesseract. Only what a text layer needs comes out: the words with their
// boxes, line by line.
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/ocr/library/ocr_library.h"

namespace host::ocr {
namespace {

class TesseractRecognizer final : public TextRecognizer {
 public:
  // False when the language data does not load.
  bool Init(const std::string& language) {
    if (api_.Init(nullptr, language.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return false;
    // Without this Tesseract prints a line to standard error about every page it guesses at.
    api_.SetVariable("debug_file", "/dev/null");
    return true;
  }
  ~TesseractRecognizer() override { api_.End(); }

  std::vector<OcrLine> Recognize(const GrayPixels& page, const RecognitionCancel& cancelled) override {
    api_.SetImage(page.bytes.data(), page.width, page.height, 1, page.width);
    api_.SetSourceResolution(page.dpi);
    std::vector<OcrLine> lines;
    // Tesseract asks this between words, so a stop ends even a dense page within moments.
    tesseract::ETEXT_DESC monitor;
    monitor.cancel = [](void* hook, int) { return (*static_cast<const RecognitionCancel*>(hook))(); };
    monitor.cancel_this = const_cast<RecognitionCancel*>(&cancelled);
    const bool stopped = cancelled && cancelled();
    if (stopped || api_.Recognize(cancelled ? &monitor : nullptr) != 0) {
      api_.Clear();
      throw std::runtime_error(stopped || (cancelled && cancelled()) ? "text recognition was stopped"
                                                                     : "text recognition failed");
    }
    std::unique_ptr<tesseract::ResultIterator> it(api_.GetIterator());
    if (it) {
      do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
          OcrLine line;
          int left = 0, right = 0;
          it->BoundingBox(tesseract::RIL_TEXTLINE, &left, &line.top, &right, &line.bottom);
          int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
          line.baseline = it->Baseline(tesseract::RIL_TEXTLINE, &x1, &y1, &x2, &y2) ? (y1 + y2) / 2 : line.bottom;
          lines.push_back(std::move(line));
        }
        std::unique_ptr<char[]> text(it->GetUTF8Text(tesseract::RIL_WORD));
        OcrWord word;
        if (text) word.text = text.get();
        it->BoundingBox(tesseract::RIL_WORD, &word.left, &word.top, &word.right, &word.bottom);
        if (!word.text.empty() && word.right > word.left) lines.back().words.push_back(std::move(word));
      } while (it->Next(tesseract::RIL_WORD));
    }
    api_.Clear();
    return lines;
  }

 private:
  tesseract::TessBaseAPI api_;
};

}  // namespace

std::unique_ptr<TextRecognizer> OpenTesseract(const std::string& language) {
  auto recognizer = std::make_unique<TesseractRecognizer>();
  if (!recognizer->Init(language)) return nullptr;
  return recognizer;
}

}  // namespace host::ocr
