// PDF documents, their syntax written by libdozscan_pdf.so (host/documents/pdf_module.h): each page's image
// is written out as soon as it is complete, so memory holds a few pages whatever the length of the
// document. A page is as large as the scanned area at its dpi; 1-bit pages are stored as CCITT
// group 4, gray ones as a PNG's compressed data (Flate with the PNG predictors) or, when asked, as
// JPEG. With OCR each page gets its words as invisible text over the image; pages are recognised
// on a pool of threads while the caller scans the next ones, and written in their order as their
// text comes in. A pipe or device gets the document from a spool once it is complete, so a
// document that fails on a later page sends nothing.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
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
#include "host/documents/pdf_module.h"
#include "host/files/atomic_file.h"
#include "host/images/png_encoder.h"
#include "host/ocr/ocr_pool.h"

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
    // The PNG encoder's own stream, at its measured settings: a gray page in a PDF is no larger
    // than its PNG and takes no longer.
    std::optional<std::vector<BYTE>> data = EncodePngImageData(layout, page.rows, options.compression);
    if (!data) throw std::runtime_error("the page's image could not be compressed");
    out.encoded = std::move(*data);
    out.image.kind = PdfImageData::kPngFlate;
    out.image.bytes = out.encoded;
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
    if (!options_.ocrLanguage.empty()) ocr_ = std::make_unique<OcrPool>(options_.ocrLanguage);
  }

  ~PdfDocument() override {
    // Nothing of a document that is not committed is kept, so its recognition need not finish;
    // the pages and encodings it uses go only once it has ended.
    if (ocr_) ocr_->Cancel();
    for (Pending& pending : pending_) Drain(pending);
  }

  void Follow(const SaveProgress& progress) override { progress_ = progress; }

  void AddPage(std::shared_ptr<const PageImage> page) override {
    if (stopped_) throw SaveStopped();
    CheckNotLost();
    CheckPage(*page);
    Guard([&] {
      // A page is held until its text is in, and no more pages than the pool has threads: a long
      // document costs the memory of a few pages whatever its length. Without OCR one page is
      // encoded while the next is scanned.
      const std::size_t held = ocr_ ? static_cast<std::size_t>(ocr_->Size()) : 1;
      while (!stopped_ && pending_.size() >= held) WriteOldestPage();
      if (stopped_) return;
      Pending next;
      next.page = page;
      if (ocr_) next.text = ocr_->Recognize(page);
      const WriterOptions* options = &options_;
      next.image = std::async(std::launch::async, [page, options] { return EncodePage(*page, *options); });
      pending_.push_back(std::move(next));
      // Pages whose text came while this one was scanned go out at once.
      while (!pending_.empty() && Ready(pending_.front())) WriteOldestPage();
    });
    // A full disk shows here, with the page that did not fit, rather than only at the end.
    if (!buffer_.Reason().empty()) Lose(buffer_.Reason());
    ++pages_;
  }

  int PageCount() const override { return pages_; }

  void Settle() override {
    if (stopped_) throw SaveStopped();
    CheckNotLost();
    Guard([&] {
      while (!pending_.empty() && !stopped_) WriteOldestPage();
    });
    if (stopped_) throw SaveStopped();
  }

  void Commit() override {
    Settle();
    if (pages_ == 0) throw std::runtime_error("no page to write to " + file_.Name());
    Guard([&] { builder_->Close(); });
    stream_.flush();
    if (!stream_) Lose(buffer_.Reason().empty() ? "the PDF could not be completed" : buffer_.Reason());
    file_.Commit();
  }

 private:
  struct Pending {
    std::shared_ptr<const PageImage> page;
    std::future<std::vector<OcrLine>> text;
    std::future<EncodedPage> image;
  };

  static bool Ready(const Pending& pending) {
    return (!pending.text.valid() || pending.text.wait_for(std::chrono::seconds(0)) == std::future_status::ready) &&
           pending.image.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  }

  // Waits for a page's work without taking its result.
  static void Drain(Pending& pending) {
    if (pending.text.valid()) pending.text.wait();
    if (pending.image.valid()) pending.image.wait();
  }

  // Every failure of the PDF's syntax or of OCR loses the document: the temporary file goes,
  // nothing is renamed. A stop is no failure of the file and passes as it is.
  template <class F>
  void Guard(F&& step) {
    try {
      step();
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const SaveStopped&) {
      throw;
    } catch (const std::exception& error) {
      Lose(error.what());
    }
  }

  // The temporary file stays open until the builder is gone, since it may still write to it while
  // it is taken apart; the file object removes it then. A write that failed underneath is the
  // reason, whatever the builder made of it.
  [[noreturn]] void Lose(const std::string& reason) {
    if (ocr_) ocr_->Cancel();
    for (Pending& pending : pending_) Drain(pending);
    pending_.clear();
    lost_ = true;
    throw WriteError(file_.Name(), buffer_.Reason().empty() ? reason : buffer_.Reason());
  }

  void CheckNotLost() const {
    if (lost_) throw WriteError(file_.Name(), "the file was lost after an earlier error");
  }

  // Waits for the oldest page's text and image, asking whether to stop meanwhile, and writes the page. On a
  // stop the recognition is cancelled and every page held is let go.
  void WriteOldestPage() {
    Pending& oldest = pending_.front();
    while (oldest.text.valid() && oldest.text.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      if (progress_.stopRequested && progress_.stopRequested()) {
        stopped_ = true;
        ocr_->Cancel();
        for (Pending& pending : pending_) Drain(pending);
        pending_.clear();
        return;
      }
    }
    Pending page = std::move(oldest);
    pending_.pop_front();
    std::vector<OcrLine> lines;
    try {
      if (page.text.valid()) lines = page.text.get();
    } catch (...) {
      page.image.wait();
      throw;
    }
    WritePage(page.image.get(), lines);
    ++written_;
    // Without OCR a page counts as done once it is added, which the caller knows itself.
    if (ocr_ && progress_.pageDone) progress_.pageDone(written_);
  }

  void WritePage(const EncodedPage& page, const std::vector<OcrLine>& lines) {
    builder_->BeginPage(page.image);
    builder_->EndPage(lines);
  }

  WriterOptions options_;
  AtomicFile file_;
  DescriptorBuffer buffer_;
  std::ostream stream_;
  std::unique_ptr<PdfBuilder> builder_;
  SaveProgress progress_;
  std::deque<Pending> pending_;   // in page order, each waiting for its text
  std::unique_ptr<OcrPool> ocr_;  // after the pages, so its threads end before they go
  int pages_ = 0;
  std::size_t written_ = 0;
  bool lost_ = false;
  bool stopped_ = false;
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
