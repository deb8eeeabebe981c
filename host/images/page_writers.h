// Writers that take whole pages one after the other (a document's pages), and the encoders of a
// page that the document formats share: the image formats' side of documents, so that they need
// nothing of the documents themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/images/image_writer.h"
#include "host/images/page_image.h"

namespace host {

// How a save that takes long (OCR takes seconds a page) reports and is stopped: `pageDone` with the
// number of pages complete in the file so far, after each one is (with OCR, once its text is
// recognised); `stopRequested` before each page and before the file is completed.
struct SaveProgress {
  std::function<void(std::size_t pagesDone)> pageDone;
  std::function<bool()> stopRequested;
};

// A save that was asked to stop: the file was not written, and nothing of it is left.
class SaveStopped : public std::runtime_error {
 public:
  SaveStopped() : std::runtime_error("the save was stopped") {}
};

class DocumentWriter {
 public:
  virtual ~DocumentWriter() = default;
  // Adds the next page. With OCR the page is recognised on a thread of a pool and this returns at
  // once, so the next page can be scanned meanwhile, unless every thread of the pool is busy: then
  // it waits for the oldest page's text, which bounds the pages held. Throws std::runtime_error; the document
  // is then lost.
  virtual void AddPage(std::shared_ptr<const PageImage> page) = 0;
  virtual int PageCount() const = 0;
  // With OCR: `progress.pageDone` after each page whose text is in the file, and
  // `progress.stopRequested` asked every few milliseconds while AddPage, Settle or Commit wait for
  // text; a stop cancels the recognition at once, and Settle and Commit then throw SaveStopped.
  // Both are called on the thread that calls the writer.
  virtual void Follow(const SaveProgress&) {}
  // Waits for what still runs beside the pages added (the recognition of the last pages), so that
  // a stop can yet be heeded before Commit makes the file. Throws as AddPage does.
  virtual void Settle() {}
  // Waits for the last recognition, completes the file and renames it into place. A document
  // without pages is refused.
  virtual void Commit() = 0;
};

// A multi-page TIFF for `target`, gray pages deflated at `deflateLevel`.
std::unique_ptr<DocumentWriter> OpenTiffDocument(const OutputTarget& target, int deflateLevel);

// Throws std::runtime_error for a page no format can hold (empty, a depth other than 1 or 8, rows
// that do not fill it).
void CheckPage(const PageImage& page);

// A 1-bit page as a CCITT group 4 stream, black runs for the scanner's 0 bits (K -1, BlackIs1 false).
std::vector<BYTE> EncodeG4(const PageImage& page);
// A gray page as a baseline JPEG with the page's dpi in its JFIF header.
std::vector<BYTE> EncodeJpeg(const PageImage& page, int quality);

}  // namespace host
