#include "host/documents/pdf_module.h"

#include <stdexcept>
#include <string>

#include "host/files/module_entry.h"

namespace host {

const PdfModule& LoadPdfModule(const char* what) {
  const ModuleEntry found = OpenModuleEntry(kPdfLibraryFile, kPdfEntrySymbol, what);
  const PdfModule* module = reinterpret_cast<PdfEntryProc>(found.entry)(kPdfModuleVersion);
  if (module == nullptr) {
    throw std::runtime_error(std::string("cannot ") + what + ": " + found.path +
                             " belongs to another version of dozscan");
  }
  return *module;
}

}  // namespace host
