/*
 * Builds the invisible text layer's font and the strings shown with it. The font program, glyph
 * map and tables are the same for each document, while the CodeBook carries what differs:
 * TextLayerCodes fills it word by word, and TextLayerUnicodeMap turns it into the map a reader
 * copies text by. So one book must serve all pages of a document, and the Unicode map can be made
 * only after the last word has been coded.
 */
#include "host/documents/pdf/text_layer_font.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/documents/utf8_text.h"

namespace host::pdf {
namespace {

// TrueType numbers are big-endian, so the high byte goes first whatever the machine's own order.
void Put16(std::string& out, unsigned value) {
  out += char((value >> 8) & 0xFF);
  out += char(value & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
  Put16(out, value >> 16);
  Put16(out, value & 0xFFFF);
}

// Adds the data up as big-endian 32-bit words, wrapping on overflow. Bytes past the end count as
// zero, so the sum is the same before and after the table is padded; the cast keeps bytes from
// 0x80 up from being sign-extended.
std::uint32_t TableChecksum(const std::string& data) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = (word << 8) | (i + k < data.size() ? static_cast<unsigned char>(data[i + k]) : 0u);
    }
    sum += word;
  }
  return sum;
}

struct Table {
  const char* tag;
  std::string data;
};

// A thousand units to the em makes the font's advance the same number as the PDF width, which is
// counted in thousandths.
constexpr unsigned kUnitsPerEm = 1000;
// Codes 0xD800 to 0xDFFF, 0x800 of them, are lent to characters past U+FFFF.
constexpr unsigned kFirstBeyondCode = 0xD800;
constexpr std::size_t kBeyondCodes = 0x800;
constexpr unsigned kGlyphs = 2;

std::string Head() {
  std::string t;
  Put32(t, 0x00010000);  // version
  Put32(t, 0x00010000);  // fontRevision
  Put32(t, 0);           // checkSumAdjustment, set once the whole font is known
  Put32(t, 0x5F0F3CF5);  // magicNumber
  Put16(t, 0x000B);      // flags: baseline and left sidebearing at 0, integer scaling
  Put16(t, kUnitsPerEm);
  for (int i = 0; i < 4; ++i) Put32(t, 0);  // created, modified
  for (int i = 0; i < 4; ++i) Put16(t, 0);  // xMin, yMin, xMax, yMax: nothing is drawn
  Put16(t, 0);                              // macStyle
  Put16(t, 8);                              // lowestRecPPEM
  Put16(t, 2);                              // fontDirectionHint
  Put16(t, 0);                              // indexToLocFormat: short offsets
  Put16(t, 0);                              // glyphDataFormat
  return t;
}

std::string Hhea() {
  std::string t;
  Put32(t, 0x00010000);
  Put16(t, kUnitsPerEm);  // ascender
  Put16(t, 0);            // descender
  Put16(t, 0);            // lineGap
  Put16(t, kTextLayerGlyphWidth);
  Put16(t, 0);  // minLeftSideBearing
  Put16(t, 0);  // minRightSideBearing
  Put16(t, 0);  // xMaxExtent
  Put16(t, 1);  // caretSlopeRise
  Put16(t, 0);  // caretSlopeRun
  Put16(t, 0);  // caretOffset
  for (int i = 0; i < 4; ++i) Put16(t, 0);
  Put16(t, 0);  // metricDataFormat
  Put16(t, kGlyphs);
  return t;
}

std::string Maxp() {
  std::string t;
  Put32(t, 0x00010000);
  Put16(t, kGlyphs);
  for (int i = 0; i < 13; ++i) Put16(t, i == 4 ? 2 : 0);  // maxZones 2, everything else none
  return t;
}

std::string Hmtx() {
  std::string t;
  // One advance and left bearing per glyph; Hhea announces kGlyphs of these pairs, so the two must
  // change together.
  for (unsigned g = 0; g < kGlyphs; ++g) {
    Put16(t, kTextLayerGlyphWidth);
    Put16(t, 0);
  }
  return t;
}

// Both glyphs are empty: every offset is 0.
std::string Loca() { return std::string(2 * (kGlyphs + 1), '\0'); }

// A cmap of the one segment every format 4 table ends with, for readers that want a cmap at all.
std::string Cmap() {
  std::string t;
  Put16(t, 0);       // version
  Put16(t, 1);       // one encoding
  Put16(t, 3);       // Windows
  Put16(t, 1);       // Unicode BMP
  Put32(t, 12);      // offset of the subtable
  Put16(t, 4);       // format
  Put16(t, 24);      // length
  Put16(t, 0);       // language
  Put16(t, 2);       // segCountX2
  Put16(t, 2);       // searchRange
  Put16(t, 0);       // entrySelector
  Put16(t, 0);       // rangeShift
  Put16(t, 0xFFFF);  // endCode
  Put16(t, 0);       // reservedPad
  Put16(t, 0xFFFF);  // startCode
  // Added modulo 65536, 1 takes 0xFFFF to glyph 0, so this segment maps to .notdef.
  Put16(t, 1);       // idDelta
  Put16(t, 0);       // idRangeOffset
  return t;
}

std::string Name() {
  std::string t;
  Put16(t, 0);  // format
  Put16(t, 0);  // no records
  Put16(t, 6);  // string storage right after
  return t;
}

std::string Post() {
  std::string t;
  Put32(t, 0x00030000);  // no glyph names
  Put32(t, 0);           // italicAngle
  Put16(t, 0);           // underlinePosition
  Put16(t, 0);           // underlineThickness
  Put32(t, 1);           // isFixedPitch
  for (int i = 0; i < 4; ++i) Put32(t, 0);
  return t;
}

}  // namespace

std::string TextLayerFontProgram() {
  // Sorted by tag, as the table directory must be.
  std::vector<Table> tables = {{"cmap", Cmap()}, {"glyf", std::string()}, {"head", Head()},
                               {"hhea", Hhea()}, {"hmtx", Hmtx()},        {"loca", Loca()},
                               {"maxp", Maxp()}, {"name", Name()},        {"post", Post()}};
  const unsigned count = unsigned(tables.size());
  // The largest power of two within the count serves the directory's binary search fields: nine
  // tables give power 8 and log 3, hence 128, 3 and 16.
  unsigned power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  std::string font;
  Put32(font, 0x00010000);
  Put16(font, count);
  Put16(font, power * 16);
  Put16(font, log);
  Put16(font, count * 16 - power * 16);
  // Offsets count from the start of the font, past the 12-byte header and 16 bytes for each table:
  // with nine tables the first lies at 156.
  std::uint32_t offset = 12 + 16 * count;
  std::size_t headOffset = 0;
  std::string body;
  for (const Table& table : tables) {
    font.append(table.tag, 4);
    Put32(font, TableChecksum(table.data));
    Put32(font, offset);
    // The directory states the true length, while the offsets advance by the padded one: head has
    // 54 bytes but takes up 56.
    Put32(font, std::uint32_t(table.data.size()));
    if (std::string(table.tag) == "head") headOffset = offset;
    std::string padded = table.data;
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    body += padded;
    offset += std::uint32_t(padded.size());
  }
  font += body;
  // Taken while the adjustment field is still zero, and head's own checksum above was too. Once
  // the difference is stored, the words of the whole font add up to 0xB1B0AFBA. This works because
  // the field, 8 bytes into a table aligned to 4, is one whole word of the sum.
  const std::uint32_t adjustment = 0xB1B0AFBA - TableChecksum(font);
  for (int k = 0; k < 4; ++k) font[headOffset + 8 + std::size_t(k)] = char((adjustment >> (24 - 8 * k)) & 0xFF);
  return font;
}

std::string TextLayerGlyphMap() {
  std::string map;
  map.reserve(2 * 65536);
  // Two bytes for each CID make 131072 bytes, all alike, which the builder's Flate stream shrinks
  // to very little.
  for (int cid = 0; cid < 65536; ++cid) Put16(map, 1);
  return map;
}

std::string TextLayerUnicodeMap(const CodeBook& used) {
  std::string map =
      "/CIDInit /ProcSet findresource begin\n"
      "12 dict begin\n"
      "begincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n"
      "/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
  // A range may not cross a change of the first byte, and a section holds at most 100 of them.
  std::vector<int> blocks;
  for (int high = 0; high < 256; ++high) {
    // Blocks D8 to DF are marked when lent codes are used, but those codes do not stand for
    // themselves; they get single entries below.
    if (used.blocks[std::size_t(high)] && (high < 0xD8 || high > 0xDF)) blocks.push_back(high);
  }
  for (std::size_t first = 0; first < blocks.size(); first += 100) {
    const std::size_t n = std::min<std::size_t>(100, blocks.size() - first);
    map += std::to_string(n) + " beginbfrange\n";
    for (std::size_t k = first; k < first + n; ++k) {
      char line[32];
      // Each block maps to itself: block 04 gives "<0400> <04FF> <0400>".
      std::snprintf(line, sizeof line, "<%02X00> <%02XFF> <%02X00>\n", blocks[k], blocks[k], blocks[k]);
      map += line;
    }
    map += "endbfrange\n";
  }
  std::vector<std::pair<unsigned, char32_t>> beyond;
  for (const auto& [c, code] : used.beyond) beyond.emplace_back(code, c);
  for (std::size_t first = 0; first < beyond.size(); first += 100) {
    const std::size_t n = std::min<std::size_t>(100, beyond.size() - first);
    map += std::to_string(n) + " beginbfchar\n";
    for (std::size_t k = first; k < first + n; ++k) {
      // The target is a UTF-16 surrogate pair. For U+1F600 v is 0xF600, whose upper bits 0x3D give
      // D83D and lower ten bits 0x200 give DE00; if it was the document's first such character,
      // the line reads "<D800> <D83DDE00>".
      const unsigned v = unsigned(beyond[k].second) - 0x10000;
      char line[40];
      std::snprintf(line, sizeof line, "<%04X> <%04X%04X>\n", beyond[k].first, 0xD800 + (v >> 10),
                    0xDC00 + (v & 0x3FF));
      map += line;
    }
    map += "endbfchar\n";
  }
  map +=
      "endcmap\n"
      "CMapName currentdict /CMap defineresource pop\n"
      "end\n"
      "end\n";
  return map;
}

std::string TextLayerCodes(std::string_view text, int& units, CodeBook& used) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string hex = "<";
  // The count starts anew for each word, while `used` keeps growing.
  units = 0;
  const auto unit = [&](unsigned value) {
    for (int shift = 12; shift >= 0; shift -= 4) hex += kHex[(value >> shift) & 0xF];
    // There are 256 blocks, so a value must stay below 0x10000; "A" adds 0041 and marks block 0.
    used.blocks.set(value >> 8);
    ++units;
  };
  DecodeUtf8(text, [&](char32_t c) {
    if (c < 0x10000) {
      unit(unsigned(c));
      return;
    }
    const auto known = used.beyond.find(c);
    if (known != used.beyond.end()) {
      unit(known->second);
    } else if (used.beyond.size() < kBeyondCodes) {
      // Entries are never removed, so the book's size is the next free code, and a character keeps
      // its code on all later pages.
      const unsigned code = kFirstBeyondCode + unsigned(used.beyond.size());
      used.beyond.emplace(c, code);
      unit(code);
    } else {
      // With all 2048 codes lent, a further new character is copied out as U+FFFD but still takes
      // one unit of width.
      unit(unsigned(kReplacementCharacter));
    }
  });
  hex += ">";
  return hex;
}

}  // namespace host::pdf
