// The one PNG encoding path: rows in, the file's bytes out through a caller's sink, with the
// settings chosen by measurement. The image writer sends the bytes to its file, the page's preview
// keeps them in memory.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/images/image_writer.h"
#include "win16/types.h"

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

// The settings behind each choice, for the depth of the image.
PngEncoding PngEncodingFor(Compression compression, int bitsPerPixel);

class PngEncoder {
 public:
  // Takes each piece of the file; returns an empty string, or the reason it could not be written.
  using Sink = std::function<std::string(const BYTE* data, std::size_t size)>;

  // Writes the header at once. Throws std::runtime_error with the reason (libpng's or the sink's).
  PngEncoder(const ImageLayout& layout, const PngEncoding& encoding, Sink sink);
  ~PngEncoder();
  PngEncoder(const PngEncoder&) = delete;
  PngEncoder& operator=(const PngEncoder&) = delete;

  // PackedRowBytes(layout) bytes. Throws std::runtime_error.
  void WriteRow(const BYTE* row);
  // Writes the end of the file; every row must have been written. Throws std::runtime_error.
  void Finish();

  struct State;  // libpng's callbacks reach it

 private:
  std::unique_ptr<State> state_;
};

// A whole image in memory: `pixels` holds the packed rows top to bottom. Nothing when the sizes do
// not fit the pixels or the encoder fails.
std::optional<std::string> EncodePng(const ImageLayout& layout, std::span<const BYTE> pixels,
                                     Compression compression = Compression::kDefault);

// The same image's compressed data alone: the zlib stream that the file's IDAT chunks carry, each
// row led by its filter type. A PDF holds it as it is (Flate with the PNG predictors), so a page
// in a PDF costs what its PNG costs. Nothing when EncodePng gives nothing.
std::optional<std::vector<BYTE>> EncodePngImageData(const ImageLayout& layout, std::span<const BYTE> pixels,
                                                    Compression compression = Compression::kDefault);

}  // namespace host
