/*
 * Shrinks one page image to a gray PNG that fits a given box, averaging each block of source
 * pixels into one output pixel. Columns are mapped once up front. Rows are then read top to bottom
 * into one row of running sums, which is written out and cleared when the next output row begins.
 */
#include "app/ui/document/page_thumbnail.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "host/images/png_encoder.h"

namespace app::ui {

Thumbnail MakeThumbnail(const host::PageImage& page, std::int32_t maxWidth, std::int32_t maxHeight) {
  const std::int32_t width = page.layout.width, height = page.layout.height;
  if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) throw std::invalid_argument("empty thumbnail");
  // The 1.0 keeps a small page from being enlarged. A page of 2480 x 3508 in a box of 200 x 200
  // takes the height's ratio, 0.057, and becomes 141 x 200.
  const double scale = std::min({1.0, double(maxWidth) / width, double(maxHeight) / height});
  Thumbnail thumbnail;
  // A very narrow page could round to 0 columns, so at least one is kept.
  thumbnail.width = std::clamp<std::int32_t>(std::int32_t(std::lround(width * scale)), 1, std::min(width, maxWidth));
  thumbnail.height =
      std::clamp<std::int32_t>(std::int32_t(std::lround(height * scale)), 1, std::min(height, maxHeight));
  const auto outWidth = std::size_t(thumbnail.width);

  // Source column x falls into thumbnail column column[x]; source row y into row y * h / H.
  std::vector<std::size_t> column(static_cast<std::size_t>(width));
  std::vector<std::uint32_t> columnCount(outWidth, 0);
  for (std::int32_t x = 0; x < width; ++x) {
    // The thumbnail is no wider than the page, so each output column receives at least one source
    // column and the division in flush has no zero count. Ten columns into four gives counts of 3,
    // 2, 3, 2.
    column[std::size_t(x)] = std::size_t(std::int64_t(x) * thumbnail.width / width);
    ++columnCount[column[std::size_t(x)]];
  }
  std::vector<BYTE> pixels(outWidth * std::size_t(thumbnail.height));
  std::vector<std::uint64_t> sums(outWidth, 0);
  std::uint32_t rowsSummed = 0;
  const bool bilevel = page.layout.bitsPerPixel == 1;
  const auto flush = [&](std::int32_t outRow) {
    BYTE* out = pixels.data() + std::size_t(outRow) * outWidth;
    for (std::size_t x = 0; x < outWidth; ++x) {
      const std::uint64_t count = std::uint64_t(columnCount[x]) * rowsSummed;
      // Half the count is added to round to the nearest value: a sum of 1000 over 6 pixels gives
      // 167, not 166.
      out[x] = BYTE((sums[x] + count / 2) / count);
      sums[x] = 0;
    }
    rowsSummed = 0;
  };
  std::int32_t outRow = 0;
  for (std::int32_t y = 0; y < height; ++y) {
    const auto target = std::int32_t(std::int64_t(y) * thumbnail.height / height);
    // The target row grows by at most one per source row, so no output row is skipped.
    if (target != outRow) {
      flush(outRow);
      outRow = target;
    }
    const BYTE* row = page.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      // In a 1-bit row the leftmost pixel is the highest bit of its byte, and a set bit counts as
      // 255.
      const unsigned sample = bilevel ? ((row[x >> 3] & (0x80 >> (x & 7))) ? 255u : 0u) : row[x];
      sums[column[std::size_t(x)]] += sample;
    }
    ++rowsSummed;
  }
  // No later row triggers the flush of the last output row.
  flush(outRow);
  auto png =
      host::EncodePng(host::ImageLayout{thumbnail.width, thumbnail.height, 8, 0}, pixels, host::Compression::kFast);
  if (!png) throw std::runtime_error("the thumbnail could not be encoded");
  thumbnail.png = std::move(*png);
  return thumbnail;
}

}  // namespace app::ui
