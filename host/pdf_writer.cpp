// PDF documents with PoDoFo's streamed writer: each page's image is written out as soon as it is
// added, so memory holds a page or two whatever the length of the document. A page is as large as
// the scanned area at its dpi; 1-bit pages are stored as CCITT group 4, gray ones with Flate or, when
// asked, as JPEG. With OCR each page gets its words as invisible text over the image, where a
// reader finds, selects and copies them; the recognition of a page runs on a thread of its own
// while the caller scans the next. A pipe or device gets the document from a spool once it is
// complete, so a document that fails on a later page sends nothing.
#include <podofo/podofo.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "host/atomic_file.h"
#include "host/document_backends.h"
#include "host/ocr_engine.h"

namespace host {
namespace {

// PoDoFo writes to a std::ostream; this one sends the bytes to a descriptor and keeps the system's
// reason when a write fails, which the stream itself only knows as a bad state. The descriptor is
// the temporary file or, for a pipe or device, the spool, so seeking works either way.
class DescriptorBuffer final : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(std::size_t{1} << 16) { Reset(); }
  // Empty while every write went through.
  const std::string& Reason() const { return reason_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }
  pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode) override {
    if (!Drain()) return pos_type(off_type(-1));
    const int whence = way == std::ios_base::beg ? SEEK_SET : way == std::ios_base::cur ? SEEK_CUR : SEEK_END;
    const off_t at = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (at < 0) {
      Failed(std::strerror(errno));
      return pos_type(off_type(-1));
    }
    return pos_type(off_type(at));
  }
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
    return seekoff(off_type(position), std::ios_base::beg, which);
  }

 private:
  void Reset() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }
  void Failed(const std::string& reason) {
    if (reason_.empty()) reason_ = reason;
  }
  bool Drain() {
    if (!reason_.empty()) return false;
    const char* data = pbase();
    std::size_t size = static_cast<std::size_t>(pptr() - pbase());
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        Failed(n < 0 ? std::strerror(errno) : "the output took no more bytes");
        return false;
      }
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    Reset();
    return true;
  }

  int fd_;
  std::vector<char> buffer_;
  std::string reason_;
};

std::string PdfErrorText(const PoDoFo::PdfError& error) {
  const char* message = PoDoFo::PdfError::ErrorMessage(error.GetError());
  return message != nullptr && *message != '\0' ? message : PoDoFo::PdfError::ErrorName(error.GetError());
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

double PointsPerPixel(const ImageLayout& layout) { return layout.dpi > 0 ? 72.0 / layout.dpi : 1.0; }

class PdfDocument final : public DocumentWriter {
 public:
  PdfDocument(const OutputTarget& target, const WriterOptions& options)
      : options_(options),
        file_(target),
        buffer_(file_.SeekableDescriptor()),
        stream_(&buffer_),
        device_(&stream_),
        document_(&device_, PoDoFo::ePdfVersion_1_5) {
    // The language data is loaded before the first page, so a missing language is known at once.
    if (!options_.ocrLanguage.empty()) ocr_ = std::make_unique<OcrEngine>(options_.ocrLanguage);
  }

  ~PdfDocument() override {
    // A recognition still running uses the page and the engine; it ends before they go.
    if (pending_ && pending_->text.valid()) pending_->text.wait();
  }

  void AddPage(std::shared_ptr<const PageImage> page) override {
    CheckNotLost();
    CheckPage(*page);
    Guard([&] {
      FinishPendingPage();
      Pending next;
      next.image = WriteImage(*page);
      next.page = page;
      if (ocr_) {
        OcrEngine* engine = ocr_.get();
        next.text = std::async(std::launch::async, [engine, page] { return engine->Recognize(*page); });
      }
      pending_ = std::move(next);
      if (!ocr_) FinishPendingPage();
    });
    // A full disk shows here, with the page that did not fit, rather than only at the end.
    if (!buffer_.Reason().empty()) Lose(buffer_.Reason());
    ++pages_;
  }

  int PageCount() const override { return pages_; }

  void Commit() override {
    CheckNotLost();
    if (pages_ == 0) throw std::runtime_error("no page to write to " + file_.Name());
    Guard([&] {
      FinishPendingPage();
      document_.Close();
    });
    stream_.flush();
    if (!stream_) Lose(buffer_.Reason().empty() ? "the PDF could not be completed" : buffer_.Reason());
    file_.Commit();
  }

 private:
  struct Pending {
    std::shared_ptr<const PageImage> page;
    std::unique_ptr<PoDoFo::PdfImage> image;
    std::future<std::vector<OcrLine>> text;  // invalid without OCR
  };

  // Every PoDoFo or OCR failure loses the document: the temporary file goes, nothing is renamed.
  template <class F>
  void Guard(F&& step) {
    try {
      step();
    } catch (const PoDoFo::PdfError& error) {
      Lose(PdfErrorText(error));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      Lose(error.what());
    }
  }

  // The temporary file stays open until the document object is gone, since PoDoFo may still
  // write to it while it is taken apart; the file object removes it then. A write that failed
  // underneath is the reason, whatever PoDoFo made of it.
  [[noreturn]] void Lose(const std::string& reason) {
    if (pending_ && pending_->text.valid()) pending_->text.wait();
    pending_.reset();
    lost_ = true;
    throw WriteError(file_.Name(), buffer_.Reason().empty() ? reason : buffer_.Reason());
  }

  void CheckNotLost() const {
    if (lost_) throw WriteError(file_.Name(), "the file was lost after an earlier error");
  }

  std::unique_ptr<PoDoFo::PdfImage> WriteImage(const PageImage& page) {
    const ImageLayout& layout = page.layout;
    auto image = std::make_unique<PoDoFo::PdfImage>(&document_);
    image->SetImageColorSpace(PoDoFo::ePdfColorSpace_DeviceGray);
    PoDoFo::PdfDictionary& dictionary = image->GetObject()->GetDictionary();
    if (layout.bitsPerPixel == 1) {
      const std::vector<BYTE> g4 = EncodeG4(page);
      dictionary.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("CCITTFaxDecode"));
      PoDoFo::PdfDictionary parameters;
      parameters.AddKey("K", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(-1)));
      parameters.AddKey("Columns", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(layout.width)));
      parameters.AddKey("Rows", PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(layout.height)));
      dictionary.AddKey("DecodeParms", parameters);
      PoDoFo::PdfMemoryInputStream in(reinterpret_cast<const char*>(g4.data()),
                                      static_cast<PoDoFo::pdf_long>(g4.size()));
      image->SetImageDataRaw(layout.width, layout.height, 1, &in);
    } else if (options_.pdfJpeg) {
      const std::vector<BYTE> jpeg = EncodeJpeg(page, options_.jpegQuality);
      dictionary.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("DCTDecode"));
      PoDoFo::PdfMemoryInputStream in(reinterpret_cast<const char*>(jpeg.data()),
                                      static_cast<PoDoFo::pdf_long>(jpeg.size()));
      image->SetImageDataRaw(layout.width, layout.height, 8, &in);
    } else {
      PoDoFo::PdfMemoryInputStream in(reinterpret_cast<const char*>(page.rows.data()),
                                      static_cast<PoDoFo::pdf_long>(page.rows.size()));
      image->SetImageData(layout.width, layout.height, 8, &in);  // Flate
    }
    return image;
  }

  void FinishPendingPage() {
    if (!pending_) return;
    Pending pending = std::move(*pending_);
    pending_.reset();
    std::vector<OcrLine> lines;
    if (pending.text.valid()) lines = pending.text.get();
    const ImageLayout& layout = pending.page->layout;
    const double scale = PointsPerPixel(layout);
    PoDoFo::PdfPage* page = document_.CreatePage(PoDoFo::PdfRect(0, 0, layout.width * scale, layout.height * scale));
    PoDoFo::PdfPainter painter;
    painter.SetPage(page);
    painter.DrawImage(0, 0, pending.image.get(), scale, scale);
    if (!lines.empty()) DrawTextLayer(painter, lines, layout);
    painter.FinishPage();
  }

  // Each word is set on its line's baseline, the line's height as its size, and stretched to the
  // width of its box, so a search hit or a selection lies over the word in the picture.
  void DrawTextLayer(PoDoFo::PdfPainter& painter, const std::vector<OcrLine>& lines, const ImageLayout& layout) {
    if (font_ == nullptr) {
      font_ = document_.CreateFont("Helvetica", false, false, false,
                                   PoDoFo::PdfEncodingFactory::GlobalWinAnsiEncodingInstance(),
                                   PoDoFo::PdfFontCache::eFontCreationFlags_AutoSelectBase14, false);
      if (font_ == nullptr) throw std::runtime_error("no font for the text layer");
    }
    const double scale = PointsPerPixel(layout);
    painter.SetTextRenderingMode(PoDoFo::ePdfTextRenderingMode_Invisible);
    for (const OcrLine& line : lines) {
      const double size = std::max(1.0, (line.bottom - line.top) * scale);
      const double y = (layout.height - line.baseline) * scale;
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

  WriterOptions options_;
  AtomicFile file_;
  DescriptorBuffer buffer_;
  std::ostream stream_;
  PoDoFo::PdfOutputDevice device_;
  PoDoFo::PdfStreamedDocument document_;
  std::unique_ptr<OcrEngine> ocr_;
  PoDoFo::PdfFont* font_ = nullptr;  // owned by the document
  std::optional<Pending> pending_;
  int pages_ = 0;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<DocumentWriter> OpenPdfDocument(const OutputTarget& target, const WriterOptions& options) {
  try {
    return std::make_unique<PdfDocument>(target, options);
  } catch (const PoDoFo::PdfError& error) {
    const std::string name = target.claim                         ? target.claim->SeriesName()
                             : target.path == kStandardOutputPath ? "standard output"
                                                                  : target.path;
    throw WriteError(name, PdfErrorText(error));
  }
}

}  // namespace host
