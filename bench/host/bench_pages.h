// Full pages (8.5 × 14 in at 300 dpi) for the image writers to compress, as the software scanner
// delivers them: its built-in test chart, a page that behaves like a photograph, and text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct BenchPage {
  std::string name;
  int width = 0;
  int height = 0;
  int bitsPerPixel = 8;
  std::size_t rowBytes = 0;
  std::vector<std::uint8_t> rows;  // height rows of rowBytes, packed

  const std::uint8_t* Row(int y) const { return rows.data() + std::size_t(y) * rowBytes; }
};

// The text pages are a letter's worth of paragraphs set in DejaVu Serif (the tests' renderer),
// plain and with the grain of a scanned sheet of paper (about 2.5 gray levels, as the photograph).
enum class PageKind { kChartGray, kChartLineArt, kPhotoGray, kPhotoHalftone, kTextGray, kNoisyTextGray };
inline constexpr PageKind kPageKinds[] = {PageKind::kChartGray,     PageKind::kChartLineArt, PageKind::kPhotoGray,
                                          PageKind::kPhotoHalftone, PageKind::kTextGray,     PageKind::kNoisyTextGray};

// Scanned once and kept for the life of the program.
const BenchPage& Page(PageKind kind);

}  // namespace bench
