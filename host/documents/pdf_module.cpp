/*
 * Hands the PDF library's file name, entry symbol and interface version to the generic module
 * loader.
 */
#include "host/documents/pdf_module.h"

#include <stdexcept>
#include <string>

#include "host/files/module_entry.h"

namespace host {

const PdfModule& LoadPdfModule(const char* what) {
  return OpenModuleTable<PdfModule>(kPdfLibraryFile, kPdfEntrySymbol, kPdfModuleVersion, what);
}

}  // namespace host
