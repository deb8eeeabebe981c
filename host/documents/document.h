// Documents: pages kept together in one PDF or multi-page TIFF file. DocumentWriter takes pages
// one after the other as they are scanned and writes each as it comes, so a long document costs
// the memory of a page or two; the file appears only at Commit, through a temporary file like a
// single image. Document holds pages that a user still arranges (deletes, moves) before saving.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/documents/page_spool.h"
#include "host/images/image_writer.h"
#include "host/images/page_image.h"
#include "host/images/page_writers.h"
#include "host/ocr/ocr_engine.h"

namespace host {

// A PDF (`format` kPdf) or multi-page TIFF (kTiff) for `target`, which is written as an image
// file's is; a pipe or device gets the document only when it is complete. Throws WriteError (the
// target cannot be written) or std::runtime_error (OCR language data that is not installed, a
// format of one page); AddPage and Commit throw WriteError when the file cannot be written.
std::unique_ptr<DocumentWriter> OpenDocumentWriter(const OutputTarget& target, ImageFormat format,
                                                   const WriterOptions& options = {});

class Document {
 public:
  std::size_t PageCount() const { return pages_.size(); }
  // The page whole; a spooled one is read back for it. Throws std::out_of_range past the last page,
  // std::runtime_error when a spooled page cannot be read back.
  std::shared_ptr<const PageImage> Page(std::size_t index) const { return pages_.at(index).Whole(); }
  void Append(PageImage page) { pages_.push_back(Held{std::make_shared<const PageImage>(std::move(page)), nullptr}); }
  // A page kept elsewhere too (a scan's page shown while it waits to be saved); never copied.
  void Append(std::shared_ptr<const PageImage> page) { pages_.push_back(Held{std::move(page), nullptr}); }
  // A page out of memory: it is read back only while it is written, so a save holds a page or two.
  void Append(std::shared_ptr<const SpooledPage> page) { pages_.push_back(Held{nullptr, std::move(page)}); }
  // Throw std::out_of_range for an index past the last page.
  void Remove(std::size_t index);
  // The page at `from` moves to `to`; the pages between shift by one.
  void Move(std::size_t from, std::size_t to);
  // Writes every page, in order, to one PDF or TIFF file. Throws std::runtime_error, SaveStopped
  // when `progress` asked to stop.
  void Save(const OutputTarget& target, ImageFormat format, const WriterOptions& options = {},
            const SaveProgress& progress = {}) const;

 private:
  struct Held {
    std::shared_ptr<const PageImage> image;
    std::shared_ptr<const SpooledPage> spooled;
    std::shared_ptr<const PageImage> Whole() const { return image ? image : spooled->Load(); }
  };
  std::vector<Held> pages_;
};

}  // namespace host
