// PDF documents, their syntax written by libdozscan_pdf.so (host/documents/pdf_module.h): each page's image
// is written out as soon as it is added, so memory holds a page or two whatever the length of the
// document. A page is as large as the scanned area at its dpi; 1-bit pages are stored as CCITT group
// 4, gray ones with Flate or, when asked, as JPEG. With OCR each page gets its words as invisible
// text over the image; the recognition of a page runs on a thread of its own while the caller
// scans the next. A pipe or device gets the document from a spool once it is complete, so a
// document that fails on a later page sends nothing.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <future>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "host/documents/document_backends.h"
#include "host/documents/ocr_engine.h"
#include "host/documents/pdf_module.h"
#include "host/files/atomic_file.h"

#ifndef DOZSCAN_VERSION
#define DOZSCAN_VERSION "unknown"
#endif

namespace host {
namespace {

// The PDF library writes to a std::ostream; this one sends the bytes to a descriptor and keeps the system's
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

double PointsPerPixel(const ImageLayout& layout) { return layout.dpi > 0 ? 72.0 / layout.dpi : 1.0; }

// A page's image as the PDF stores it, encoded here; `encoded` holds the bytes the image points to.
struct EncodedPage {
  std::vector<BYTE> encoded;
  PdfPageImage image;
};

EncodedPage EncodePage(const PageImage& page, const WriterOptions& options) {
  const ImageLayout& layout = page.layout;
  EncodedPage out;
  out.image.width = layout.width;
  out.image.height = layout.height;
  out.image.pointsPerPixel = PointsPerPixel(layout);
  if (layout.bitsPerPixel == 1) {
    out.encoded = EncodeG4(page);
    out.image.kind = PdfImageData::kCcittG4;
    out.image.bitsPerComponent = 1;
    out.image.bytes = out.encoded;
  } else if (options.pdfJpeg) {
    out.encoded = EncodeJpeg(page, options.jpegQuality);
    out.image.kind = PdfImageData::kJpeg;
    out.image.bytes = out.encoded;
  } else {
    out.image.kind = PdfImageData::kGraySamples;
    out.image.bytes = page.rows;
  }
  return out;
}

// The document's own account of itself, dated now in the local time zone.
PdfDocumentInfo DocumentInfo(const WriterOptions& options) {
  PdfDocumentInfo info;
  info.archival = !options.pdfPlain;
  info.producer = std::string("dozscan ") + DOZSCAN_VERSION;
  info.title = options.metadata.title;
  info.author = options.metadata.author;
  info.subject = options.metadata.subject;
  info.keywords = options.metadata.keywords;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  info.created = static_cast<std::int64_t>(now);
  info.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return info;
}

class PdfDocument final : public DocumentWriter {
 public:
  PdfDocument(const PdfModule& module, const OutputTarget& target, const WriterOptions& options)
      : options_(options), file_(target), buffer_(file_.SeekableDescriptor()), stream_(&buffer_) {
    try {
      builder_ = module.OpenBuilder(stream_, DocumentInfo(options_));
    } catch (const std::runtime_error& error) {
      throw WriteError(file_.Name(), error.what());
    }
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
      builder_->BeginPage(EncodePage(*page, options_).image);
      Pending next;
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

  void Settle() override {
    CheckNotLost();
    Guard([&] { FinishPendingPage(); });
  }

  void Commit() override {
    CheckNotLost();
    if (pages_ == 0) throw std::runtime_error("no page to write to " + file_.Name());
    Guard([&] {
      FinishPendingPage();
      builder_->Close();
    });
    stream_.flush();
    if (!stream_) Lose(buffer_.Reason().empty() ? "the PDF could not be completed" : buffer_.Reason());
    file_.Commit();
  }

 private:
  struct Pending {
    std::shared_ptr<const PageImage> page;
    std::future<std::vector<OcrLine>> text;  // invalid without OCR
  };

  // Every failure of the PDF's syntax or of OCR loses the document: the temporary file goes,
  // nothing is renamed.
  template <class F>
  void Guard(F&& step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& error) {
      Lose(error.what());
    }
  }

  // The temporary file stays open until the builder is gone, since it may still write to it while
  // it is taken apart; the file object removes it then. A write that failed underneath is the
  // reason, whatever the builder made of it.
  [[noreturn]] void Lose(const std::string& reason) {
    if (pending_ && pending_->text.valid()) pending_->text.wait();
    pending_.reset();
    lost_ = true;
    throw WriteError(file_.Name(), buffer_.Reason().empty() ? reason : buffer_.Reason());
  }

  void CheckNotLost() const {
    if (lost_) throw WriteError(file_.Name(), "the file was lost after an earlier error");
  }

  void FinishPendingPage() {
    if (!pending_) return;
    Pending pending = std::move(*pending_);
    pending_.reset();
    std::vector<OcrLine> lines;
    if (pending.text.valid()) lines = pending.text.get();
    builder_->EndPage(lines);
  }

  WriterOptions options_;
  AtomicFile file_;
  DescriptorBuffer buffer_;
  std::ostream stream_;
  std::unique_ptr<PdfBuilder> builder_;
  std::unique_ptr<OcrEngine> ocr_;
  std::optional<Pending> pending_;
  int pages_ = 0;
  bool lost_ = false;
};

}  // namespace

std::unique_ptr<DocumentWriter> OpenPdfDocument(const OutputTarget& target, const WriterOptions& options) {
  // Before the target is touched, so a missing library leaves no file behind.
  const PdfModule& module = LoadPdfModule("write PDF");
  return std::make_unique<PdfDocument>(module, target, options);
}

std::string CheckFormatAvailable(ImageFormat format) {
  if (format != ImageFormat::kPdf && format != ImageFormat::kText) return {};
  try {
    LoadPdfModule(format == ImageFormat::kPdf ? "write PDF" : "recognise text");
    return {};
  } catch (const std::runtime_error& error) {
    return error.what();
  }
}

}  // namespace host
