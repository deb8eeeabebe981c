// What may stand in a document's title, author, subject or keywords: a line a reader can show,
// so valid UTF-8 without control characters, of at most kMaxMetadataBytes. The command line and
// the page refuse anything else with the reason.
#pragma once

#include <cstddef>
#include <string>

#include "host/documents/utf8_text.h"

namespace host {

inline constexpr std::size_t kMaxMetadataBytes = 1000;

// Empty when `text` may stand in the metadata, else why not, to follow the field's name ("takes at
// most 1000 bytes, not 1200").
inline std::string WhyNotMetadataText(const std::string& text) {
  if (text.size() > kMaxMetadataBytes) {
    return "takes at most " + std::to_string(kMaxMetadataBytes) + " bytes, not " + std::to_string(text.size());
  }
  bool control = false;
  const bool valid = DecodeUtf8(text, [&control](char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) control = true;
  });
  if (!valid) return "is not valid UTF-8";
  if (control) return "holds a control character (a line break, a tab, an escape)";
  return {};
}

}  // namespace host
