// Writes PNG contact sheets of every mode of the emulator, for a person to look at:
//   scanner_contact_sheets DIRECTORY
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "scanner/bitmap_font.h"
#include "scanner/emulator.h"
#include "scanner/gray_image.h"
#include "tests/scanner/scan_session.h"

namespace {

using scanner::GrayImage;
using scanner::testing::ScanRequest;

// The modes below are filled in by position and omit trailing fields, so the order of these
// members and their defaults are part of the table. A new field belongs at the end.
struct Mode {
  const char* label;
  int dataType = 0;
  int pattern = 0;
  int autoBackground = 0;
  int polarity = 1;
  int mirror = 0;
  const char* model = "9195A";
};

// In the inverse entry, for example, 4, 0, 0, 0 sets data type, pattern, automatic background and
// polarity; mirror and model keep their defaults.
const std::vector<Mode> kModes = {
    {"LINE ART"},
    {"LINE ART, AUTO BACKGROUND", 0, 0, 1},
    {"HALFTONE J0 8X8 DOT", 3, 0},
    {"HALFTONE J1 4X4 DOT", 3, 1},
    {"HALFTONE J2 4X4 BAYER", 3, 2},
    {"HALFTONE J3 4X4 LINE", 3, 3},
    {"GRAY 8 BIT", 4},
    {"GRAY 4 BIT (MODEL 9100)", 4, 0, 0, 1, 0, "9100"},
    {"GRAY 8 BIT, INVERSE", 4, 0, 0, 0},
    {"GRAY 8 BIT, MIRROR", 4, 0, 0, 1, 1},
};

constexpr int kGap = 12;

// Paints each set dot of a glyph as a black square of dot by dot pixels. Character i begins i *
// kGlyphAdvance * dot pixels to the right of x.
void DrawText(GrayImage& sheet, int x, int y, const std::string& text, int dot) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto& glyph = scanner::GlyphFor(text[i]);
    for (int row = 0; row < scanner::kGlyphHeight; ++row) {
      for (int col = 0; col < scanner::kGlyphWidth; ++col) {
        if (!scanner::GlyphDot(glyph, col, row)) continue;
        for (int dy = 0; dy < dot; ++dy) {
          for (int dx = 0; dx < dot; ++dx) {
            int px = x + (static_cast<int>(i) * scanner::kGlyphAdvance + col) * dot + dx;
            int py = y + row * dot + dy;
            // Text is cut off at the right and bottom edges only, so x and y must not be negative.
            if (px < sheet.width && py < sheet.height) {
              sheet.pixels[static_cast<std::size_t>(py) * sheet.width + px] = 0;
            }
          }
        }
      }
    }
  }
}

void WriteSheet(const std::string& path, const std::string& title, ScanRequest window, int columns) {
  std::vector<GrayImage> tiles;
  for (const Mode& mode : kModes) {
    scanner::EmulatorOptions options;
    options.model = mode.model;
    // A new emulator for each mode keeps settings of the previous tile from carrying over.
    scanner::Emulator emulator(options);
    ScanRequest r = window;
    r.dataType = mode.dataType;
    r.pattern = mode.pattern;
    r.autoBackground = mode.autoBackground;
    r.polarity = mode.polarity;
    r.mirror = mode.mirror;
    tiles.push_back(scanner::testing::ToGray(scanner::testing::Scan(emulator, r)));
  }
  // All tiles come from the same window and resolution, so the size of the first one stands for
  // all. The copy loop below relies on this and checks no bounds.
  const int tileW = tiles[0].width, tileH = tiles[0].height;
  // Rounds up so that a partly filled last row still gets space: ten tiles in five columns give
  // (10 + 4) / 5 = 2 rows.
  const int rows = static_cast<int>((tiles.size() + columns - 1) / columns);
  // Labels as large as the tiles leave room for, so none runs into its neighbour.
  std::size_t longest = 0;
  for (const Mode& mode : kModes) longest = std::max(longest, std::string(mode.label).size());
  // The lower bound matters for narrow tiles, where the division gives 0 and the text would
  // vanish.
  const int dot = std::clamp(tileW / static_cast<int>(longest * scanner::kGlyphAdvance), 1, 3);
  const int kLabelHeight = (scanner::kGlyphHeight + 4) * dot;
  GrayImage sheet;
  sheet.width = kGap + columns * (tileW + kGap);
  sheet.height = kLabelHeight + kGap + rows * (kLabelHeight + tileH + kGap);
  // The gray of 200 keeps the edges of both white and black tiles visible.
  sheet.pixels.assign(static_cast<std::size_t>(sheet.width) * sheet.height, 200);
  DrawText(sheet, kGap, kGap / 2, title, dot);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // Tiles fill the sheet row by row: with five columns, tile 7 lands in column 2 of row 1, both
    // counted from 0.
    const int x0 = kGap + static_cast<int>(i % columns) * (tileW + kGap);
    const int y0 = kLabelHeight + kGap + static_cast<int>(i / columns) * (kLabelHeight + tileH + kGap);
    DrawText(sheet, x0, y0, kModes[i].label, dot);
    for (int y = 0; y < tileH; ++y) {
      for (int x = 0; x < tileW; ++x) {
        sheet.pixels[static_cast<std::size_t>(y0 + kLabelHeight + y) * sheet.width + x0 + x] =
            tiles[i].pixels[static_cast<std::size_t>(y) * tileW + x];
      }
    }
  }
  scanner::WritePng(path, sheet);
  std::cout << path << '\n';
}

ScanRequest Window(int dpi, double leftMm, double topMm, double widthMm, double heightMm) {
  // Converts millimetres to 1/720 inch. Adding 0.5 before the cast rounds to the nearest unit for
  // the non-negative lengths used here: 215.9 mm gives 6120.
  auto units = [](double mm) { return static_cast<int>(mm * 720 / 25.4 + 0.5); };
  ScanRequest r;
  r.resolution = dpi;
  r.left = units(leftMm);
  r.top = units(topMm);
  r.width = units(widthMm);
  r.height = units(heightMm);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: scanner_contact_sheets DIRECTORY\n";
    return 2;
  }
  const std::string dir = argv[1];
  // The sheets are written one after another, so an exception skips the remaining ones. It exits
  // with 1, while wrong usage exits with 2.
  try {
    WriteSheet(dir + "/page-all-modes.png", "WHOLE PLATEN, 30 DPI", Window(30, 0, 0, 215.9, 355.6), 5);
    WriteSheet(dir + "/ramp-and-line-pairs.png", "RAMP, GRADIENT, LINE PAIRS, 100 DPI", Window(100, 10, 25, 100, 100),
               5);
    // These windows are 195 mm wide, so two columns are used in place of five.
    WriteSheet(dir + "/zone-plate-and-circles.png", "ZONE PLATE AND CIRCLES, 75 DPI", Window(75, 15, 138, 195, 90), 2);
    WriteSheet(dir + "/background-panel.png", "AUTOMATIC BACKGROUND PANEL, 75 DPI", Window(75, 10, 232, 195, 70), 2);
  } catch (const std::exception& e) {
    std::cerr << "scanner_contact_sheets: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
