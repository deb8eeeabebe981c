// What the host asks of libdozscan_ocr.so, the library that holds Tesseract (and Leptonica, and
// the network and text libraries they bring), opened only when text is recognised. Like the PDF
// library it keeps nothing of the host: gray pixels in, recognised lines (host/documents/pdf_module.h) out.
// Every exception that leaves it is a std::runtime_error (or std::bad_alloc).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/ocr/ocr_text.h"

namespace host {

// 8-bit gray pixels, one byte each, rows without padding.
struct GrayPixels {
  std::span<const std::uint8_t> bytes;
  int width = 0, height = 0;
  int dpi = 300;
};

// Asked again and again while a page is recognised, on the recognising thread; true ends the
// recognition early (a stop), which then throws.
using RecognitionCancel = std::function<bool()>;

// Text recognition with the language data loaded once. One page at a time; recognizers of their
// own may work on other threads at once, each with a single thread inside (the host runs several).
class TextRecognizer {
 public:
  virtual ~TextRecognizer() = default;
  virtual std::vector<OcrLine> Recognize(const GrayPixels& page, const RecognitionCancel& cancelled) = 0;
};
class OcrModule {
 public:
  // Null when the language data of `language` (a checked name) does not load.
  virtual std::unique_ptr<TextRecognizer> OpenRecognizer(const std::string& language) const = 0;

 protected:
  ~OcrModule() = default;
};

inline constexpr const char* kOcrLibraryFile = "libdozscan_ocr.so";
inline constexpr const char* kOcrEntrySymbol = "DOZSCAN_OCR_MODULE";
// Raised whenever anything above changes, so a library left from another build is refused.
inline constexpr int kOcrModuleVersion = 1;
// Null when the library was built for another version of this interface.
using OcrEntryProc = const OcrModule* (*)(int version);

// The library, found and kept as LoadPdfModule's is. Throws std::runtime_error "cannot `what`: ...".
const OcrModule& LoadOcrModule(const char* what);

}  // namespace host
