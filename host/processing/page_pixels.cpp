#include "host/processing/page_pixels.h"

#include <utility>

namespace host::processing {

Pixels ToPixels(const PageImage& page) {
  Pixels pixels;
  pixels.width = page.layout.width;
  pixels.height = page.layout.height;
  pixels.bitsPerPixel = page.layout.bitsPerPixel;
  pixels.dpi = page.layout.dpi;
  pixels.rows = page.rows;
  return pixels;
}

PageImage ToPageImage(Pixels pixels) {
  PageImage page;
  page.layout = ImageLayout{pixels.width, pixels.height, pixels.bitsPerPixel, pixels.dpi};
  page.rows = std::move(pixels.rows);
  return page;
}

}  // namespace host::processing
