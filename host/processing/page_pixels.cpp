#include "host/processing/page_pixels.h"

#include <utility>

namespace host::processing {
namespace {

Pixels WithoutRows(const PageImage& page) {
  Pixels pixels;
  pixels.width = page.layout.width;
  pixels.height = page.layout.height;
  pixels.bitsPerPixel = page.layout.bitsPerPixel;
  pixels.dpi = page.layout.dpi;
  return pixels;
}

}  // namespace

Pixels ToPixels(const PageImage& page) {
  Pixels pixels = WithoutRows(page);
  pixels.rows = page.rows;
  return pixels;
}

Pixels ToPixels(std::shared_ptr<const PageImage>&& page) {
  const std::shared_ptr<const PageImage> held = std::move(page);
  if (held.use_count() != 1) return ToPixels(*held);
  // The gatherer makes each page as a PageImage of its own and hands it on as const only so that
  // its readers cannot change it; the sole owner may take its rows.
  auto& owned = const_cast<PageImage&>(*held);
  Pixels pixels = WithoutRows(owned);
  pixels.rows = std::move(owned.rows);
  return pixels;
}

PageImage ToPageImage(Pixels pixels) {
  PageImage page;
  page.layout = ImageLayout{pixels.width, pixels.height, pixels.bitsPerPixel, pixels.dpi};
  page.rows = std::move(pixels.rows);
  return page;
}

}  // namespace host::processing
