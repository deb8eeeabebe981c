// What the host asks of libdozscan_pdf.so, the library that holds PoDoFo so that a scan to any
// other format loads none of it; text recognition is a library of its own (host/ocr/ocr_module.h), so
// a PDF without OCR loads no Tesseract either (nor the network and text libraries it brings). The
// library keeps nothing of the host: files, temporary names, spools, write errors, page encoding
// and the order of the work stay here; it gets encoded images and recognised lines in, and writes
// PDF syntax to a stream the host gives it. Every exception that leaves it is a std::runtime_error
// (or std::bad_alloc).
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "host/ocr/ocr_text.h"

namespace host {

// How the bytes of a page's image are stored in the PDF.
enum class PdfImageData {
  kGraySamples,  // 8-bit gray samples, row after row, which the library compresses with Flate
  kCcittG4,      // a CCITT group 4 stream (K -1, BlackIs1 false) of a 1-bit image
  kJpeg,         // a baseline JPEG file of a gray image
  // The zlib stream of a PNG's image data (each row led by its PNG filter type) of a gray image,
  // which the PDF keeps as it is, decoded with Flate and the PNG predictors.
  kPngFlate,
};

// The image of one page, which covers the whole page.
struct PdfPageImage {
  PdfImageData kind = PdfImageData::kGraySamples;
  std::span<const std::uint8_t> bytes;
  int width = 0, height = 0;  // pixels
  int bitsPerComponent = 8;
  double pointsPerPixel = 1;  // the page is width x height pixels of this size
};

// What a document says of itself: in its information dictionary and, when archival, in its XMP
// metadata as well. Texts are UTF-8; the host has refused control characters in them.
struct PdfDocumentInfo {
  // PDF/A-2b: XMP metadata with the PDF/A identification, an output intent with an ICC profile,
  // every font embedded. A plain PDF has the information dictionary only.
  bool archival = true;
  std::string producer;  // also the creator: "dozscan 1.2.0"
  std::string title, author, subject, keywords;
  std::int64_t created = 0;  // seconds since 1970, the creation and modification time
  int utcOffsetMinutes = 0;  // of the local time the dates are written in
};

// One PDF document, written to the stream it was opened on as it grows.
class PdfBuilder {
 public:
  virtual ~PdfBuilder() = default;
  // Writes the next page's image at once; the page itself follows with EndPage, so its text can be
  // recognised meanwhile.
  virtual void BeginPage(const PdfPageImage& image) = 0;
  // Completes the page begun last: its image, and the words as invisible text over it, in any
  // script (a text that is not valid UTF-8 is repaired).
  virtual void EndPage(const std::vector<OcrLine>& lines) = 0;
  // Writes the end of the document. Every page must have ended.
  virtual void Close() = 0;
};

class PdfModule {
 public:
  // A new document on `out`, which must outlive it; the header is written at once.
  virtual std::unique_ptr<PdfBuilder> OpenBuilder(std::ostream& out, const PdfDocumentInfo& info) const = 0;

 protected:
  ~PdfModule() = default;
};

inline constexpr const char* kPdfLibraryFile = "libdozscan_pdf.so";
inline constexpr const char* kPdfEntrySymbol = "DOZSCAN_PDF_MODULE";
// Raised whenever anything above changes, so a library left from another build is refused.
inline constexpr int kPdfModuleVersion = 5;
// Null when the library was built for another version of this interface.
using PdfEntryProc = const PdfModule* (*)(int version);

// The library, looked for where the driver's module is (DOZ_MODULE_PATH, the executable's folder,
// ../lib/dozscan) each time and never closed, so a second document costs no second load. Throws
// std::runtime_error "cannot `what`: ..." naming the folders looked in when it is not found, and
// the file when it does not open.
const PdfModule& LoadPdfModule(const char* what);

}  // namespace host
