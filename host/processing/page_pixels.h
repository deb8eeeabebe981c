// The host's pages and the processing library's pixels, one into the other.
#pragma once

#include "host/images/page_image.h"
#include "host/processing/processing_module.h"

namespace host::processing {

Pixels ToPixels(const PageImage& page);
PageImage ToPageImage(Pixels pixels);

}  // namespace host::processing
