// What libdozscan_pdf.so's entry point hands out.
#pragma once

#include <memory>
#include <ostream>

#include "host/documents/pdf_module.h"

namespace host::pdf {

// PoDoFo's streamed writer on `out`. Throws std::runtime_error.
std::unique_ptr<PdfBuilder> OpenStreamedBuilder(std::ostream& out, const PdfDocumentInfo& info);

}  // namespace host::pdf
