#include "host/processing/processing_module.h"

#include <stdexcept>
#include <string>

#include "host/files/module_entry.h"

namespace host::processing {

const PageProcessor& LoadProcessingModule() {
  const ModuleEntry found = OpenModuleEntry(kProcessingLibraryFile, kProcessingEntrySymbol, "process pages");
  const PageProcessor* processor = reinterpret_cast<ProcessingEntryProc>(found.entry)(kProcessingModuleVersion);
  if (processor == nullptr) {
    throw std::runtime_error("cannot process pages: " + found.path + " belongs to another version of dozscan");
  }
  return *processor;
}

}  // namespace host::processing
