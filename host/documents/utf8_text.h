// UTF-8 as the documents need it: decoded into code points with every broken sequence taken as
// U+FFFD, so text that arrives broken (from the recogniser, from a file) is repaired rather than
// written as bytes a reader cannot decode. Header only, since libdozscan_pdf.so links nothing of
// the host and needs the same rules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Calls `take(code point)` for each character of `text`; an overlong form, a surrogate, a value
// past U+10FFFF or a cut sequence is one U+FFFD for each byte that cannot start a character.
// Returns false when anything was replaced.
template <class Take>
bool DecodeUtf8(std::string_view text, Take&& take) {
  bool valid = true;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
      take(char32_t(lead));
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, c = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, c = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, c = lead & 0x07, least = 0x10000;
    }
    bool ok = length > 0 && i + std::size_t(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + std::size_t(k)]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    if (ok && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      valid = false;
      take(kReplacementCharacter);
      ++i;
      // The continuation bytes of a broken sequence are replaced with it, not one by one.
      while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
      continue;
    }
    take(c);
    i += std::size_t(length);
  }
  return valid;
}

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

inline bool IsValidUtf8(std::string_view text) {
  return DecodeUtf8(text, [](char32_t) {});
}

// `text` with every broken sequence replaced by U+FFFD.
inline std::string RepairedUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  DecodeUtf8(text, [&out](char32_t c) { AppendUtf8(out, c); });
  return out;
}

}  // namespace host
