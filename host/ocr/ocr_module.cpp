#include "host/ocr/ocr_module.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

#include "host/files/module_entry.h"

namespace host {

const OcrModule& LoadOcrModule(const char* what) {
  // The host runs a recognizer a core, each on one thread; Tesseract's own OpenMP threads would
  // only fight them for the cores (three times the CPU for a later end). The OpenMP runtime reads
  // its limit once, when it loads with Tesseract, so it is set before the first open.
  static const bool kOneThreadEach = [] { return ::setenv("OMP_THREAD_LIMIT", "1", 1) == 0; }();
  (void)kOneThreadEach;
  return OpenModuleTable<OcrModule>(kOcrLibraryFile, kOcrEntrySymbol, kOcrModuleVersion, what);
}

}  // namespace host
