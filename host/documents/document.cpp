/*
 * Opens the writer for a document format, checks page images, and edits and saves a list of pages.
 * Save passes the held pages in order to a DocumentWriter and commits only after the last one,
 * checking for a stop request along the way. An adapter at the end lets the same document writers
 * serve callers that deliver one image row by row.
 */
#include "host/documents/document.h"

#include <cstring>
#include <stdexcept>

#include "host/documents/document_backends.h"
#include "host/images/image_writer_backends.h"

namespace host {

std::unique_ptr<DocumentWriter> OpenDocumentWriter(const OutputTarget& target, ImageFormat format,
                                                   const WriterOptions& options) {
  switch (format) {
    case ImageFormat::kPdf:
      return OpenPdfDocument(target, options);
    case ImageFormat::kText:
      return OpenTextDocument(target, options);
    case ImageFormat::kTiff:
      // OCR is refused here, before the target is opened, while the PDF and text writers receive
      // the language through their options.
      if (!options.ocrLanguage.empty()) throw std::runtime_error("OCR needs a PDF");
      return OpenTiffDocument(target, TiffDeflateLevel(options.compression));
    default:
      throw std::runtime_error(std::string("a ") + ImageFormatName(format) + " file holds one page only");
  }
}

void CheckPage(const PageImage& page) {
  const ImageLayout& layout = page.layout;
  if (layout.width <= 0 || layout.height <= 0) {
    throw std::runtime_error("empty page (" + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                             ")");
  }
  if (layout.bitsPerPixel != 1 && layout.bitsPerPixel != 8) {
    throw std::runtime_error("unsupported depth of " + std::to_string(layout.bitsPerPixel) + " bits");
  }
  // Width and height are known to be positive by now, so the cast cannot turn a negative height
  // into a huge size.
  if (page.rows.size() != PackedRowBytes(layout) * std::size_t(layout.height)) {
    throw std::runtime_error("the page's rows do not fill it");
  }
}

void Document::Remove(std::size_t index) {
  // Indexes count from 0 but the message counts from 1: index 4 is reported as page 5.
  if (index >= pages_.size()) throw std::out_of_range("no page " + std::to_string(index + 1));
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(index));
}

// `to` is the position in the finished list. Moving 0 to 2 in A B C D first leaves B C D, then
// inserts at 2 for B C A D. When `to` is the last index it equals the shortened list's end, where
// insert appends.
void Document::Move(std::size_t from, std::size_t to) {
  if (from >= pages_.size() || to >= pages_.size()) throw std::out_of_range("no such page");
  Held page = pages_[from];
  pages_.erase(pages_.begin() + static_cast<std::ptrdiff_t>(from));
  pages_.insert(pages_.begin() + static_cast<std::ptrdiff_t>(to), std::move(page));
}

void Document::Save(const OutputTarget& target, ImageFormat format, const WriterOptions& options,
                    const SaveProgress& progress) const {
  // An unset stopRequested means the save cannot be stopped; calling an empty std::function would
  // throw. SaveStopped leaves Save by unwinding, which destroys the writer uncommitted.
  const auto stop = [&progress] {
    if (progress.stopRequested && progress.stopRequested()) throw SaveStopped();
  };
  // Checked before the writer exists, so a save already stopped does not touch the target.
  stop();
  std::unique_ptr<DocumentWriter> writer = OpenDocumentWriter(target, format, options);
  // With OCR the writer tells when a page is complete (its text recognised); without, a page is
  // as soon as it is added.
  const bool recognising = !options.ocrLanguage.empty();
  writer->Follow(progress);
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    stop();
    // A spooled page is loaded for this call and Save keeps no reference to it, so its memory
    // lasts only as long as the writer holds it.
    writer->AddPage(pages_[i].Whole());
    if (progress.pageDone && !recognising) progress.pageDone(i + 1);
  }
  // The last pages' text may take a while yet: a stop meanwhile still leaves no file.
  writer->Settle();
  // The last chance to stop, since Commit is what makes the file appear.
  stop();
  writer->Commit();
}

namespace {

// A page of a document format written as a file of its own.
class OnePageDocumentWriter final : public ImageWriter {
 public:
  OnePageDocumentWriter(std::unique_ptr<DocumentWriter> document, const ImageLayout& layout)
      : document_(std::move(document)), page_(BlankPage(layout)), rows_(layout) {}

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    const std::size_t rowBytes = page_.RowBytes();
    // With rows of 100 bytes, the third call has next_ at 2 and writes from byte 200. The cast
    // makes the product a size_t, beyond the range of 32 bits.
    std::memcpy(page_.rows.data() + std::size_t(next_++) * rowBytes, row, rowBytes);
  }

  void Commit() override {
    // Moves the page's contents away, so neither WriteRow nor a second Commit may follow.
    document_->AddPage(std::make_shared<const PageImage>(std::move(page_)));
    document_->Commit();
  }

 private:
  std::unique_ptr<DocumentWriter> document_;
  PageImage page_;
  RowCounter rows_;
  std::int32_t next_ = 0;
};

}  // namespace

std::unique_ptr<ImageWriter> OpenOnePagePdfWriter(const OutputTarget& target, const ImageLayout& layout,
                                                  const WriterOptions& options) {
  return std::make_unique<OnePageDocumentWriter>(OpenPdfDocument(target, options), layout);
}

std::unique_ptr<ImageWriter> OpenOnePageTextWriter(const OutputTarget& target, const ImageLayout& layout,
                                                   const WriterOptions& options) {
  return std::make_unique<OnePageDocumentWriter>(OpenTextDocument(target, options), layout);
}

}  // namespace host
