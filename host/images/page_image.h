// One scanned page whole in memory, as the scanner delivered it: packed rows, a larger sample
// lighter, a 1-bit 0 black, the first pixel in the most significant bits. Documents keep pages in
// this form, so OCR, reordering and saving never depend on how a file stores them.
#pragma once

#include <cstddef>
#include <vector>

#include "host/images/image_writer.h"
#include "win16/types.h"

namespace host {

struct PageImage {
  ImageLayout layout;
  std::vector<BYTE> rows;  // PackedRowBytes(layout) bytes per row, `height` rows

  std::size_t RowBytes() const { return PackedRowBytes(layout); }
  const BYTE* Row(std::int32_t y) const { return rows.data() + std::size_t(y) * RowBytes(); }
  // The page as 8-bit gray, one byte per pixel (1-bit pages widened to 0 and 255).
  std::vector<BYTE> Gray() const;
};

// A white page of this layout.
PageImage BlankPage(const ImageLayout& layout);

}  // namespace host
