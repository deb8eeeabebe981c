// The three file formats behind OpenImageWriter; each validates nothing that OpenImageWriter checked.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/atomic_file.h"
#include "host/image_writer.h"

namespace host {

// What libpng is told, in its own and zlib's terms.
struct PngEncoding {
  int filters = 0;   // PNG_FILTER_* bits; several let libpng choose a filter per row
  int level = 6;     // deflate level, 0 to 9
  int strategy = 0;  // Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY or Z_RLE
  // Instead of `filters`, each row gets Up when it mostly repeats the row above and Average when
  // it does not, chosen from a sample of the row: far cheaper than libpng's trial of every filter.
  bool upOrAverageByRow = false;
};
PngEncoding PngEncodingFor(Compression compression, int bitsPerPixel);
// The deflate level of gray TIFF strips (bilevel TIFF is G4 and has none).
int TiffDeflateLevel(Compression compression);

// Each writes through an AtomicFile on `target`, which decides how the target is written.
std::unique_ptr<ImageWriter> OpenPngWriter(const OutputTarget& target, const ImageLayout& layout,
                                           const PngEncoding& encoding);
std::unique_ptr<ImageWriter> OpenTiffWriter(const OutputTarget& target, const ImageLayout& layout, int deflateLevel);
std::unique_ptr<ImageWriter> OpenPnmWriter(const OutputTarget& target, const ImageLayout& layout);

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
