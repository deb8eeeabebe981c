// The document formats behind OpenDocumentWriter, and the encoders a PDF page uses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/documents/document.h"

namespace host {

std::unique_ptr<DocumentWriter> OpenPdfDocument(const OutputTarget& target, const WriterOptions& options);
// The recognised text of the pages, in `options`' OCR language (English when none is given).
std::unique_ptr<DocumentWriter> OpenTextDocument(const OutputTarget& target, const WriterOptions& options);
std::unique_ptr<DocumentWriter> OpenTiffDocument(const OutputTarget& target, int deflateLevel);

// Throws std::runtime_error for a page no format can hold (empty, a depth other than 1 or 8, rows
// that do not fill it).
void CheckPage(const PageImage& page);

// A 1-bit page as a CCITT group 4 stream, black runs for the scanner's 0 bits (K -1, BlackIs1 false).
std::vector<BYTE> EncodeG4(const PageImage& page);
// A gray page as a baseline JPEG with the page's dpi in its JFIF header.
std::vector<BYTE> EncodeJpeg(const PageImage& page, int quality);

}  // namespace host
