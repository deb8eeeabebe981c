// The file formats behind OpenImageWriter; each validates nothing that OpenImageWriter checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/files/atomic_file.h"
#include "host/images/image_writer.h"
#include "host/images/png_encoder.h"

namespace host {

// The deflate level of gray TIFF strips (bilevel TIFF is G4 and has none).
int TiffDeflateLevel(Compression compression);

// Each writes through an AtomicFile on `target`, which decides how the target is written.
std::unique_ptr<ImageWriter> OpenPngWriter(const OutputTarget& target, const ImageLayout& layout,
                                           const PngEncoding& encoding);
std::unique_ptr<ImageWriter> OpenTiffWriter(const OutputTarget& target, const ImageLayout& layout, int deflateLevel);
std::unique_ptr<ImageWriter> OpenPnmWriter(const OutputTarget& target, const ImageLayout& layout);
std::unique_ptr<ImageWriter> OpenJpegWriter(const OutputTarget& target, const ImageLayout& layout, int quality);
// A PDF of one page: the rows are kept until Commit, since the page is written whole.
std::unique_ptr<ImageWriter> OpenOnePagePdfWriter(const OutputTarget& target, const ImageLayout& layout,
                                                  const WriterOptions& options);
std::unique_ptr<ImageWriter> OpenOnePageTextWriter(const OutputTarget& target, const ImageLayout& layout,
                                                   const WriterOptions& options);

// The row bookkeeping every format shares: counts rows, refuses extra ones and pads a short image
// with white rows at the end, since a scanner that falls silent leaves the rest of the page blank.
class RowCounter {
 public:
  explicit RowCounter(const ImageLayout& layout) : layout_(layout) {}
  void Take();  // throws when the image is full
  std::int32_t Remaining() const { return layout_.height - written_; }
  // A white row in the scanner's sample meaning.
  std::vector<BYTE> WhiteRow() const;

 private:
  ImageLayout layout_;
  std::int32_t written_ = 0;
};

}  // namespace host
