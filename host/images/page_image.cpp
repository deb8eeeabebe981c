/*
 * Expands a page to one byte per pixel and makes white pages.
 */
#include "host/images/page_image.h"

namespace host {

std::vector<BYTE> PageImage::Gray() const {
  if (layout.bitsPerPixel == 8) return rows;
  const std::size_t width = std::size_t(layout.width);
  std::vector<BYTE> gray(width * std::size_t(layout.height));
  for (std::int32_t y = 0; y < layout.height; ++y) {
    const BYTE* row = Row(y);
    BYTE* out = gray.data() + std::size_t(y) * width;
    // Pixel 10 is in byte 10 >> 3 = 1, under mask 0x80 >> 2 = 0x20.
    for (std::size_t x = 0; x < width; ++x) out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
  }
  return gray;
}

PageImage BlankPage(const ImageLayout& layout) {
  PageImage page;
  page.layout = layout;
  // 0xFF is white at both depths: eight set bits or one sample of 255.
  page.rows.assign(PackedRowBytes(layout) * std::size_t(layout.height), 0xFF);
  return page;
}

}  // namespace host
