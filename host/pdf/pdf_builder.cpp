// PDF documents with PoDoFo's streamed writer: each page's image goes out as soon as it is begun,
// so memory holds a page or two whatever the length of the document. With OCR each page gets its
// words as invisible text over the image, where a reader finds, selects and copies them.
#include <podofo/podofo.h>

#include <algorithm>
#include <memory>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/pdf/pdf_library.h"

namespace host::pdf {
namespace {

std::string PdfErrorText(const PoDoFo::PdfError& error) {
  const char* message = PoDoFo::PdfError::ErrorMessage(error.GetError());
  return message != nullptr && *message != '\0' ? message : PoDoFo::PdfError::ErrorName(error.GetError());
}

// PoDoFo's own errors never leave the library: the host knows std::runtime_error only.
template <class F>
auto Translated(F&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const PoDoFo::PdfError& error) {
    throw std::runtime_error(PdfErrorText(error));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::runtime_error&) {
    throw;
  } catch (const std::exception& error) {
    throw std::runtime_error(error.what());
  }
}

// The text layer's font speaks WinAnsi, which has no ligatures; Tesseract reads them where a page
// has them, and a search for "find" must still find "ﬁnd".
std::string WithoutLigatures(std::string text) {
  static const std::pair<const char*, const char*> kLigatures[] = {
      {"\xEF\xAC\x80", "ff"},  {"\xEF\xAC\x81", "fi"},  {"\xEF\xAC\x82", "fl"},
      {"\xEF\xAC\x83", "ffi"}, {"\xEF\xAC\x84", "ffl"}, {"\xEF\xAC\x86", "st"},
  };
  for (const auto& [ligature, letters] : kLigatures) {
    for (std::size_t at = text.find(ligature); at != std::string::npos; at = text.find(ligature, at)) {
      text.replace(at, 3, letters);
    }
  }
  return text;
}

class StreamedBuilder final : public PdfBuilder {
 public:
  explicit StreamedBuilder(std::ostream& out) : device_(&out), document_(&device_, PoDoFo::ePdfVersion_1_5) {}

  void BeginPage(const PdfPageImage& page) override {
    Translated([&] {
      if (image_) throw std::runtime_error("a page was begun before the last one ended");
      image_ = WriteImage(page);
      geometry_ = page;
      geometry_.bytes = {};
    });
  }

  void EndPage(const std::vector<OcrLine>& lines) override {
    Translated([&] {
      if (!image_) throw std::runtime_error("no page was begun");
      const std::unique_ptr<PoDoFo::PdfImage> image = std::move(image_);
      const double scale = geometry_.pointsPerPixel;
      PoDoFo::PdfPage* page =
          document_.CreatePage(PoDoFo::PdfRect(0, 0, geometry_.width * scale, geometry_.height * scale));
      PoDoFo::PdfPainter painter;
      painter.SetPage(page);
      painter.DrawImage(0, 0, image.get(), scale, scale);
      if (!lines.empty()) DrawTextLayer(painter, lines);
      painter.FinishPage();
    });
  }

  void Close() override {
    Translated([&] {
      if (image_) throw std::runtime_error("the last page was not ended");
      document_.Close();
    });
  }

 private:
  std::unique_ptr<PoDoFo::PdfImage> WriteImage(const PdfPageImage& page) {
    auto image = std::make_unique<PoDoFo::PdfImage>(&document_);
    image->SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceGray);
    PoDoFo::PdfDictionary& dictionary = image->GetObject()->GetDictionary();
    PoDoFo::PdfMemoryInputStream in(reinterpret_cast<const char*>(page.bytes.data()),
                                    static_cast<PoDoFo::pdf_long>(page.bytes.size()));
    switch (page.kind) {
      case PdfImageData::kCcittG4: {
        dictionary.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("CCITTFaxDecode"));
        PoDoFo::PdfDictionary parameters;
        parameters.AddKey("K", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(-1)));
        parameters.AddKey("Columns", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(page.width)));
        parameters.AddKey("Rows", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(page.height)));
        dictionary.AddKey("DecodeParms", parameters);
        image->SetImageDataRaw(page.width, page.height, page.bitsPerComponent, &in);
        break;
      }
      case PdfImageData::kJpeg:
        dictionary.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("DCTDecode"));
        image->SetImageDataRaw(page.width, page.height, page.bitsPerComponent, &in);
        break;
      case PdfImageData::kPngFlate: {
        dictionary.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("FlateDecode"));
        PoDoFo::PdfDictionary parameters;
        parameters.AddKey("Predictor", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(15)));
        parameters.AddKey("Colors", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(1)));
        parameters.AddKey("BitsPerComponent",
                          PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(page.bitsPerComponent)));
        parameters.AddKey("Columns", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(page.width)));
        dictionary.AddKey("DecodeParms", parameters);
        image->SetImageDataRaw(page.width, page.height, page.bitsPerComponent, &in);
        break;
      }
      case PdfImageData::kGraySamples:
        image->SetImageData(page.width, page.height, page.bitsPerComponent, &in);  // Flate
        break;
    }
    return image;
  }

  // Each word is set on its line's baseline, the line's height as its size, and stretched to the
  // width of its box, so a search hit or a selection lies over the word in the picture.
  void DrawTextLayer(PoDoFo::PdfPainter& painter, const std::vector<OcrLine>& lines) {
    if (font_ == nullptr) {
      font_ = document_.CreateFont("Helvetica", false, false, false,
                                   PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                                   PoDoFo::PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
      if (font_ == nullptr) throw std::runtime_error("no font for the text layer");
    }
    const double scale = geometry_.pointsPerPixel;
    painter.SetTextRenderingMode(PoDoFo::ePdfTextRenderingMode_Invisible);
    for (const OcrLine& line : lines) {
      const double size = std::max(1.0, (line.bottom - line.top) * scale);
      const double y = (geometry_.height - line.baseline) * scale;
      for (const OcrWord& word : line.words) {
        const std::string letters = WithoutLigatures(word.text);
        const PoDoFo::PdfString text(reinterpret_cast<const PoDoFo::pdf_utf8*>(letters.c_str()));
        font_->SetFontSize(static_cast<float>(size));
        font_->SetFontScale(100.0f);
        const double natural = font_->GetFontMetrics()->StringWidth(text);
        const double wanted = (word.right - word.left) * scale;
        if (natural <= 0 || wanted <= 0) continue;
        font_->SetFontScale(static_cast<float>(100.0 * wanted / natural));
        painter.SetFont(font_);
        painter.DrawText(word.left * scale, y, text);
      }
    }
  }

  PoDoFo::PdfOutputDevice device_;
  PoDoFo::PdfStreamedDocument document_;
  PoDoFo::PdfFont* font_ = nullptr;          // owned by the document
  std::unique_ptr<PoDoFo::PdfImage> image_;  // of the page begun last, until it ends
  PdfPageImage geometry_;                    // of that page, without its bytes
};

}  // namespace

std::unique_ptr<PdfBuilder> OpenStreamedBuilder(std::ostream& out) {
  return Translated([&]() -> std::unique_ptr<PdfBuilder> { return std::make_unique<StreamedBuilder>(out); });
}

}  // namespace host::pdf
