// libdozscan_ocr.so: text recognition through Tesseract, kept out of dozscan and of the PDF
// library so that only a scan that reads text loads it. The one exported symbol hands out the
// module; everything else is hidden.
#include <mutex>

#include "host/ocr/library/ocr_library.h"
#include "host/ocr/ocr_module.h"

namespace host::ocr {
namespace {

class Module final : public OcrModule {
 public:
  std::unique_ptr<TextRecognizer> OpenRecognizer(const std::string& language) const override {
    // Starting an engine writes parameters that Tesseract keeps in globals, so the pool's engines
    // start one at a time; once started they recognise side by side.
    static std::mutex starting;
    std::lock_guard lock(starting);
    return OpenTesseract(language);
  }
};

const Module kModule;

}  // namespace
}  // namespace host::ocr

extern "C" __attribute__((visibility("default"))) const host::OcrModule* DOZSCAN_OCR_MODULE(int version) {
  return version == host::kOcrModuleVersion ? &host::ocr::kModule : nullptr;
}
