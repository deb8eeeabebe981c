// The document formats behind OpenDocumentWriter that this room writes (the multi-page TIFF and
// the page encoders are host/images/page_writers.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/documents/document.h"
#include "host/images/page_writers.h"

namespace host {

std::unique_ptr<DocumentWriter> OpenPdfDocument(const OutputTarget& target, const WriterOptions& options);
// The recognised text of the pages, in `options`' OCR language (English when none is given).
std::unique_ptr<DocumentWriter> OpenTextDocument(const OutputTarget& target, const WriterOptions& options);

}  // namespace host
