// libdozscan_pdf.so: PDF syntax through PoDoFo and text recognition through Tesseract, kept out of
// dozscan so that a scan to any other format loads neither. The one exported symbol hands out the
// module; everything else is hidden.
#include "host/documents/pdf/pdf_library.h"
#include "host/documents/pdf_module.h"

namespace host::pdf {
namespace {

class Module final : public PdfModule {
 public:
  std::unique_ptr<PdfBuilder> OpenBuilder(std::ostream& out, const PdfDocumentInfo& info) const override {
    return OpenStreamedBuilder(out, info);
  }
  std::unique_ptr<TextRecognizer> OpenRecognizer(const std::string& language) const override {
    return OpenTesseract(language);
  }
};

const Module kModule;

}  // namespace
}  // namespace host::pdf

extern "C" __attribute__((visibility("default"))) const host::PdfModule* DOZSCAN_PDF_MODULE(int version) {
  return version == host::kPdfModuleVersion ? &host::pdf::kModule : nullptr;
}
