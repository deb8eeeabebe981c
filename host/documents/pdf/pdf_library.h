// The two halves of libdozscan_pdf.so, which its entry point hands out.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "host/documents/pdf_module.h"

namespace host::pdf {

// PoDoFo's streamed writer on `out`. Throws std::runtime_error.
std::unique_ptr<PdfBuilder> OpenStreamedBuilder(std::ostream& out, const PdfDocumentInfo& info);
// Tesseract with `language` loaded; null when its data does not load.
std::unique_ptr<TextRecognizer> OpenTesseract(const std::string& language);

}  // namespace host::pdf
