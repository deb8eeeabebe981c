/*
 * Builds the picture in a private image, one byte per pixel, and replaces the target only in
 * Finish, so an abandoned prescan leaves the previous picture standing.
 */
#include "host/session/preview_image.h"

#include <algorithm>
#include <new>

namespace host {

void PreviewSink::Begin(const ImageLayout& layout) {
  const std::size_t bytes = std::size_t(layout.width) * std::size_t(layout.height);
  if (bytes > maxBytes_) throw std::bad_alloc();
  building_ = PreviewImage{layout.width, layout.height, layout.dpi, {}};
  // Rows that never arrive stay white.
  building_.pixels.assign(bytes, 0xFF);
  bitsPerPixel_ = layout.bitsPerPixel;
  row_ = 0;
}

void PreviewSink::WriteRows(const BYTE* rows, int count, std::size_t stride) {
  const std::size_t width = std::size_t(building_.width);
  // Rows beyond the height are dropped without an error.
  for (int i = 0; i < count && row_ < building_.height; ++i, ++row_) {
    const BYTE* in = rows + std::size_t(i) * stride;
    BYTE* out = building_.pixels.data() + std::size_t(row_) * width;
    if (bitsPerPixel_ == 8) {
      std::copy(in, in + width, out);
    } else {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
      for (std::size_t x = 0; x < width; ++x) out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
    }
  }
}

void PreviewSink::Finish() { target_ = std::move(building_); }

void PreviewSink::Abandon() noexcept { building_ = PreviewImage{}; }

}  // namespace host
