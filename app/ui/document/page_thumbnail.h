// The small picture of a page in the document strip: scaled down to fit a box with its proportions
// kept, each pixel the mean of the page's pixels it covers, so that thin lines of line art show as
// gray instead of vanishing between two samples.
#pragma once

#include <cstdint>
#include <string>

#include "host/images/page_image.h"

namespace app::ui {

struct Thumbnail {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string png;  // 8-bit gray
};

// Never larger than the page itself; at least one pixel each way.
Thumbnail MakeThumbnail(const host::PageImage& page, std::int32_t maxWidth, std::int32_t maxHeight);

}  // namespace app::ui
