// Which image format a scan is written in: --format, the output file's extension, and the depth of
// the scan must agree. Names and extensions come from the host's list of image formats.
#pragma once

#include <string>
#include <vector>

#include "host/images/image_writer.h"

namespace app {

// The names --format accepts, in the host's order.
std::vector<std::string> ImageFormatOptionNames();

// The format for a scan of `bitsPerPixel` (1 or 8) into `path`, from `formatOption` when given (not
// empty) and from the extension otherwise; standard output ("-") is PNG unless --format says else.
// Throws UsageError when the two disagree, when neither
// names a format, or when the name stands for another depth (a gray scan into a .pbm).
host::ImageFormat ChooseImageFormat(const std::string& formatOption, const std::string& path, int bitsPerPixel);

}  // namespace app
