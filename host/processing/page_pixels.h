// The host's pages and the processing library's pixels, one into the other.
#pragma once

#include <memory>

#include "host/images/page_image.h"
#include "host/processing/processing_module.h"

namespace host::processing {

Pixels ToPixels(const PageImage& page);
// The reference is given up; the rows move when the page has no other owner (a page of 300 dpi
// gray is ten megabytes).
Pixels ToPixels(std::shared_ptr<const PageImage>&& page);
PageImage ToPageImage(Pixels pixels);

}  // namespace host::processing
