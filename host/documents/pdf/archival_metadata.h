// What makes a document one for the archive besides its fonts: the XMP metadata that says which
// PDF/A it is and repeats the information dictionary, the dates in both notations, and the ICC
// profile of the output intent that gives the gray samples their meaning.
#pragma once

#include <string>

#include "host/documents/pdf_module.h"

namespace host::pdf {

// "D:20270103090345+01'00'", the information dictionary's notation.
std::string PdfDate(const PdfDocumentInfo& info);
// "2027-01-03T09:03:45+01:00", XMP's notation of the same moment.
std::string XmpDate(const PdfDocumentInfo& info);
// The XMP packet of a PDF/A-2b document with `info`'s texts, escaped for XML (and repaired where
// they are not valid UTF-8 or hold characters XML cannot carry).
std::string XmpPacket(const PdfDocumentInfo& info);
// A gray display profile (D50, gamma 2.2) as ICC bytes. Throws std::runtime_error.
std::string GrayOutputProfile();
// `text` as valid UTF-8 without the control characters neither XML nor a reader's dialog shows.
std::string CleanInfoText(const std::string& text);

}  // namespace host::pdf
