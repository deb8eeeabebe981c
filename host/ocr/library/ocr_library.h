// What libdozscan_ocr.so's entry point hands out.
#pragma once

#include <memory>
#include <string>

#include "host/ocr/ocr_module.h"

namespace host::ocr {

// Tesseract with `language` loaded; null when its data does not load.
std::unique_ptr<TextRecognizer> OpenTesseract(const std::string& language);

}  // namespace host::ocr
