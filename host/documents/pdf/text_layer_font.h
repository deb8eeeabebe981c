// The font of the invisible text layer: a CID font (Identity-H) whose every code is one empty
// glyph of half an em, so that the layer holds text of any script without a font that draws it;
// its ToUnicode map gives each code back as the UTF-16 unit it is. Embedded, as an archive wants
// every font to be, at a cost of a few hundred bytes a document.
#pragma once

#include <bitset>
#include <map>
#include <string>
#include <string_view>

namespace host::pdf {

// The advance of every glyph, in thousandths of the font size.
inline constexpr int kTextLayerGlyphWidth = 500;

// The TrueType program: a .notdef and the one empty glyph, each kTextLayerGlyphWidth wide.
std::string TextLayerFontProgram();
// The CIDToGIDMap: every CID to glyph 1, since a text shown with .notdef is refused by archives.
std::string TextLayerGlyphMap();
// The codes a document's text used. A character of the first plane is its own code; one beyond
// gets a code of the surrogates' range, which no character of the first plane takes, the first
// time it is used (U+FFFD's once they are all taken).
struct CodeBook {
  std::bitset<256> blocks;              // of 256 codes each, by their first byte
  std::map<char32_t, unsigned> beyond;  // characters past U+FFFF and their codes
};
// The ToUnicode CMap of the codes in `used`. Written when the document ends, so it holds the
// blocks of the scripts the pages had and no others.
std::string TextLayerUnicodeMap(const CodeBook& used);
// `text` (UTF-8, repaired where broken) as the layer's codes, a hex string for Tj; `units` gets
// the number of codes, whose widths make the word's natural width; `used` learns the codes.
std::string TextLayerCodes(std::string_view text, int& units, CodeBook& used);

}  // namespace host::pdf
