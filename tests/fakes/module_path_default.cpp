// Test and benchmark programs live apart from dozscan, so they would not find libDRIVER.so or
// libdozscan_pdf.so or libdozscan_ocr.so beside themselves; unless the caller named a module path, they use the folder
// the build puts them in.
#include <cstdlib>

namespace {

const bool kModulePathSet = [] { return ::setenv("DOZ_MODULE_PATH", DOZ_BUILD_MODULE_DIR, /*overwrite=*/0) == 0; }();

}  // namespace
