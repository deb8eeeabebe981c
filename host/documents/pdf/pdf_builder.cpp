// PDF documents with PoDoFo's streamed writer: each page's image goes out as soon as it is begun,
// so memory holds a page or two whatever the length of the document. With OCR each page gets its
// words as invisible text over the image, where a reader finds, selects and copies them, in any
// script. An archival document (the default) is PDF/A-2b: XMP metadata, a gray output intent,
// the text layer's font embedded, nothing transparent or encrypted, an ID in the trailer.
#include <podofo/podofo.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/documents/pdf/archival_metadata.h"
#include "host/documents/pdf/pdf_library.h"
#include "host/documents/pdf/text_layer_font.h"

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

// Numbers in content streams: two decimals are a hundredth of a point, finer than any scan.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

// The streamed writer sends a stream's dictionary when its data begins, so every key is set
// before. Flate unless `raw`.
void WriteStream(PoDoFo::PdfObject& object, const std::string& data, bool raw = false) {
  PoDoFo::PdfStream* stream = object.GetStream();
  if (raw) {
    stream->BeginAppend(PoDoFo::TVecFilters(), true);
  } else {
    stream->BeginAppend(true);
  }
  stream->Append(data.data(), data.size());
  stream->EndAppend();
}

PoDoFo::PdfString TextString(const std::string& utf8) {
  return PoDoFo::PdfString(reinterpret_cast<const PoDoFo::pdf_utf8*>(utf8.c_str()));
}

PoDoFo::PdfVariant Integer(long long value) { return PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(value)); }

// The streamed document with what PdfDocument keeps to its subclasses: the catalog.
class ArchivableDocument final : public PoDoFo::PdfStreamedDocument {
 public:
  using PoDoFo::PdfDocument::GetCatalog;
  using PoDoFo::PdfStreamedDocument::PdfStreamedDocument;
};

class StreamedBuilder final : public PdfBuilder {
 public:
  StreamedBuilder(std::ostream& out, const PdfDocumentInfo& info)
      : device_(&out), document_(&device_, PoDoFo::ePdfVersion_1_5) {
    DescribeDocument(info);
  }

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
      const double width = geometry_.width * scale, height = geometry_.height * scale;
      PoDoFo::PdfPage* page = document_.CreatePage(PoDoFo::PdfRect(0, 0, width, height));
      page->AddResource(image->GetIdentifier(), image->GetObjectReference(), PoDoFo::PdfName("XObject"));
      std::string content =
          "q " + Number(width) + " 0 0 " + Number(height) + " 0 0 cm /" + image->GetIdentifier().GetName() + " Do Q\n";
      if (!lines.empty()) {
        page->AddResource(PoDoFo::PdfName(kFontName), TextLayerFont(), PoDoFo::PdfName("Font"));
        content += TextLayer(lines);
      }
      WriteStream(*page->GetContentsForAppending(), content);
    });
  }

  void Close() override {
    Translated([&] {
      if (image_) throw std::runtime_error("the last page was not ended");
      // The font's dictionary is still to be written (only streams go out as they come), so its
      // Unicode map can hold just the blocks the pages used.
      if (fontObject_ != nullptr) {
        PoDoFo::PdfObject* unicode = document_.GetObjects()->CreateObject();
        WriteStream(*unicode, TextLayerUnicodeMap(usedCodes_));
        fontObject_->GetDictionary().AddKey(PoDoFo::PdfName("ToUnicode"), unicode->Reference());
      }
      document_.Close();
    });
  }

 private:
  static constexpr const char* kFontName = "T1";

  // The information dictionary, and for an archive the XMP that repeats it and the output intent.
  void DescribeDocument(const PdfDocumentInfo& info) {
    PoDoFo::PdfInfo* about = document_.GetInfo();
    about->SetProducer(TextString(CleanInfoText(info.producer)));
    about->SetCreator(TextString(CleanInfoText(info.producer)));
    if (!info.title.empty()) about->SetTitle(TextString(CleanInfoText(info.title)));
    if (!info.author.empty()) about->SetAuthor(TextString(CleanInfoText(info.author)));
    if (!info.subject.empty()) about->SetSubject(TextString(CleanInfoText(info.subject)));
    if (!info.keywords.empty()) about->SetKeywords(TextString(CleanInfoText(info.keywords)));
    const PoDoFo::PdfString date(PdfDate(info));
    about->SetCustomKey(PoDoFo::PdfName("CreationDate"), date);
    about->SetCustomKey(PoDoFo::PdfName("ModDate"), date);
    if (!info.archival) return;

    PoDoFo::PdfVecObjects& objects = *document_.GetObjects();
    PoDoFo::PdfObject* catalog = document_.GetCatalog();
    PoDoFo::PdfObject* metadata = objects.CreateObject("Metadata");
    metadata->GetDictionary().AddKey(PoDoFo::PdfName("Subtype"), PoDoFo::PdfName("XML"));
    // Archives read the packet as it stands: it is never compressed.
    WriteStream(*metadata, XmpPacket(info), true);
    catalog->GetDictionary().AddKey(PoDoFo::PdfName("Metadata"), metadata->Reference());

    PoDoFo::PdfObject* profile = objects.CreateObject();
    profile->GetDictionary().AddKey(PoDoFo::PdfName("N"), Integer(1));
    WriteStream(*profile, GrayOutputProfile());
    PoDoFo::PdfDictionary intent;
    intent.AddKey(PoDoFo::PdfName::KeyType, PoDoFo::PdfName("OutputIntent"));
    intent.AddKey(PoDoFo::PdfName("S"), PoDoFo::PdfName("GTS_PDFA1"));
    intent.AddKey(PoDoFo::PdfName("OutputConditionIdentifier"), PoDoFo::PdfString("Gray D50 gamma 2.2"));
    intent.AddKey(PoDoFo::PdfName("Info"), PoDoFo::PdfString("Gray display, D50 white point, gamma 2.2"));
    intent.AddKey(PoDoFo::PdfName("DestOutputProfile"), profile->Reference());
    PoDoFo::PdfArray intents;
    intents.push_back(intent);
    catalog->GetDictionary().AddKey(PoDoFo::PdfName("OutputIntents"), intents);
  }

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

  // The text layer's font, written with the first page that has text: a Type 0 font over the
  // glyph-less CID font, its program, glyph map and Unicode map.
  PoDoFo::PdfReference TextLayerFont() {
    if (font_) return *font_;
    PoDoFo::PdfVecObjects& objects = *document_.GetObjects();
    const PoDoFo::PdfName name("DozscanTextLayer");

    const std::string program = TextLayerFontProgram();
    PoDoFo::PdfObject* file = objects.CreateObject();
    file->GetDictionary().AddKey(PoDoFo::PdfName("Length1"), Integer(static_cast<long long>(program.size())));
    WriteStream(*file, program);

    PoDoFo::PdfObject* descriptor = objects.CreateObject("FontDescriptor");
    PoDoFo::PdfDictionary& d = descriptor->GetDictionary();
    d.AddKey(PoDoFo::PdfName("FontName"), name);
    d.AddKey(PoDoFo::PdfName("Flags"), Integer(5));  // fixed pitch, symbolic
    PoDoFo::PdfArray box;
    for (long long v : {0LL, 0LL, static_cast<long long>(kTextLayerGlyphWidth), 1000LL}) box.push_back(Integer(v));
    d.AddKey(PoDoFo::PdfName("FontBBox"), box);
    d.AddKey(PoDoFo::PdfName("ItalicAngle"), Integer(0));
    d.AddKey(PoDoFo::PdfName("Ascent"), Integer(1000));
    d.AddKey(PoDoFo::PdfName("Descent"), Integer(0));
    d.AddKey(PoDoFo::PdfName("CapHeight"), Integer(1000));
    d.AddKey(PoDoFo::PdfName("StemV"), Integer(80));
    d.AddKey(PoDoFo::PdfName("FontFile2"), file->Reference());

    PoDoFo::PdfObject* glyphs = objects.CreateObject();
    WriteStream(*glyphs, TextLayerGlyphMap());

    PoDoFo::PdfObject* cid = objects.CreateObject("Font");
    PoDoFo::PdfDictionary& c = cid->GetDictionary();
    c.AddKey(PoDoFo::PdfName::KeySubtype, PoDoFo::PdfName("CIDFontType2"));
    c.AddKey(PoDoFo::PdfName("BaseFont"), name);
    PoDoFo::PdfDictionary system;
    system.AddKey(PoDoFo::PdfName("Registry"), PoDoFo::PdfString("Adobe"));
    system.AddKey(PoDoFo::PdfName("Ordering"), PoDoFo::PdfString("Identity"));
    system.AddKey(PoDoFo::PdfName("Supplement"), Integer(0));
    c.AddKey(PoDoFo::PdfName("CIDSystemInfo"), system);
    c.AddKey(PoDoFo::PdfName("FontDescriptor"), descriptor->Reference());
    c.AddKey(PoDoFo::PdfName("DW"), Integer(kTextLayerGlyphWidth));
    c.AddKey(PoDoFo::PdfName("CIDToGIDMap"), glyphs->Reference());

    PoDoFo::PdfObject* font = objects.CreateObject("Font");
    PoDoFo::PdfDictionary& f = font->GetDictionary();
    f.AddKey(PoDoFo::PdfName::KeySubtype, PoDoFo::PdfName("Type0"));
    f.AddKey(PoDoFo::PdfName("BaseFont"), name);
    f.AddKey(PoDoFo::PdfName("Encoding"), PoDoFo::PdfName("Identity-H"));
    PoDoFo::PdfArray descendants;
    descendants.push_back(cid->Reference());
    f.AddKey(PoDoFo::PdfName("DescendantFonts"), descendants);
    fontObject_ = font;
    font_ = font->Reference();
    return *font_;
  }

  // Each word is set on its line's baseline, the line's height as its size, and stretched to the
  // width of its box, so a search hit or a selection lies over the word in the picture.
  std::string TextLayer(const std::vector<OcrLine>& lines) {
    const double scale = geometry_.pointsPerPixel;
    std::string ops = "BT 3 Tr\n";
    for (const OcrLine& line : lines) {
      const double size = std::max(1.0, (line.bottom - line.top) * scale);
      const double y = (geometry_.height - line.baseline) * scale;
      bool sized = false;
      for (const OcrWord& word : line.words) {
        int units = 0;
        const std::string codes = TextLayerCodes(word.text, units, usedCodes_);
        const double natural = units * size * kTextLayerGlyphWidth / 1000.0;
        const double wanted = (word.right - word.left) * scale;
        if (natural <= 0 || wanted <= 0) continue;
        if (!sized) ops += "/" + std::string(kFontName) + " " + Number(size) + " Tf\n";
        sized = true;
        ops += Number(100.0 * wanted / natural) + " Tz 1 0 0 1 " + Number(word.left * scale) + " " + Number(y) +
               " Tm " + codes + " Tj\n";
      }
    }
    ops += "ET\n";
    return ops;
  }

  PoDoFo::PdfOutputDevice device_;
  ArchivableDocument document_;
  std::optional<PoDoFo::PdfReference> font_;  // the text layer's, once a page has text
  PoDoFo::PdfObject* fontObject_ = nullptr;   // its dictionary, owned by the document
  CodeBook usedCodes_;                        // by the text of every page so far
  std::unique_ptr<PoDoFo::PdfImage> image_;   // of the page begun last, until it ends
  PdfPageImage geometry_;                     // of that page, without its bytes
};

}  // namespace

std::unique_ptr<PdfBuilder> OpenStreamedBuilder(std::ostream& out, const PdfDocumentInfo& info) {
  return Translated([&]() -> std::unique_ptr<PdfBuilder> { return std::make_unique<StreamedBuilder>(out, info); });
}

}  // namespace host::pdf
