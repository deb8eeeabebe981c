// The side libraries beside the driver's module (libdozscan_pdf.so, libdozscan_ocr.so,
// libdozscan_process.so), found where it is found and opened once.
#pragma once

#include <stdexcept>
#include <string>

namespace host {

struct ModuleEntry {
  void* entry = nullptr;
  std::string path;  // of the library it was found in
};

// The entry point `symbol` of the library `file`, looked for where the driver's module is
// (DOZ_MODULE_PATH, the executable's folder, ../lib/dozscan) each time. The library is never
// closed, so a second document costs no second load. Throws std::runtime_error "cannot `what`: " followed
// by the folders looked in when it is not found, the file when it does not open or lacks the
// symbol.
ModuleEntry OpenModuleEntry(const char* file, const char* symbol, const char* what);

// The table of functions that the entry point hands out for `version`. Throws as OpenModuleEntry
// does, and "cannot `what`: PATH belongs to another version of dozscan" when the library has no
// table for this version.
template <class Table>
const Table& OpenModuleTable(const char* file, const char* symbol, int version, const char* what) {
  const ModuleEntry found = OpenModuleEntry(file, symbol, what);
  const Table* table = reinterpret_cast<const Table* (*)(int)>(found.entry)(version);
  if (table == nullptr) {
    throw std::runtime_error(std::string("cannot ") + what + ": " + found.path +
                             " belongs to another version of dozscan");
  }
  return *table;
}

}  // namespace host
