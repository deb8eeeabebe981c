/*
 * Opens the page processing library by handing its file name, entry symbol and expected version to
 * the shared module loader.
 */
#include "host/processing/processing_module.h"

#include <stdexcept>
#include <string>

#include "host/files/module_entry.h"

namespace host::processing {

const PageProcessor& LoadProcessingModule() {
  return OpenModuleTable<PageProcessor>(kProcessingLibraryFile, kProcessingEntrySymbol, kProcessingModuleVersion,
                                        "process pages");
}

}  // namespace host::processing
