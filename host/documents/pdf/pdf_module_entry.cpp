// libdozscan_pdf.so: PDF syntax through PoDoFo, kept out of dozscan so that a scan to any other
// format loads none of it. The one exported symbol hands out the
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
};

const Module kModule;

}  // namespace
}  // namespace host::pdf

extern "C" __attribute__((visibility("default"))) const host::PdfModule* DOZSCAN_PDF_MODULE(int version) {
  return version == host::kPdfModuleVersion ? &host::pdf::kModule : nullptr;
}
