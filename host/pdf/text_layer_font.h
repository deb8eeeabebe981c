// The font of the invisible text layer: a CID font (Identity-H) whose every code is one empty
// glyph of half an em, so that the layer holds text of any script without a font that draws it;
// its ToUnicode map gives each code back as the UTF-16 unit it is. Embedded, as an archive wants
// every font to be, at a cost of a few hundred bytes a document.
#pragma once

#include <bitset>
#include <string>
#include <string_view>

namespace host::pdf {

// The advance of every glyph, in thousandths of the font size.
inline constexpr int kTextLayerGlyphWidth = 500;

// The TrueType program: a .notdef and the one empty glyph, each kTextLayerGlyphWidth wide.
std::string TextLayerFontProgram();
// The CIDToGIDMap: every CID to glyph 1, since a text shown with .notdef is refused by archives.
std::string TextLayerGlyphMap();
// Which blocks of 256 codes (by their first byte) a document's text used.
using CodeBlocks = std::bitset<256>;
// The ToUnicode CMap of the two-byte codes in `used`: each code is its own UTF-16 unit. Written
// when the document ends, so it holds the blocks of the scripts the pages had and no others.
std::string TextLayerUnicodeMap(const CodeBlocks& used);
// `text` (UTF-8, repaired where broken) as the layer's codes, a hex string for Tj; `units` gets
// the number of codes, whose widths make the word's natural width, and `used` their blocks.
std::string TextLayerCodes(std::string_view text, int& units, CodeBlocks& used);

}  // namespace host::pdf
