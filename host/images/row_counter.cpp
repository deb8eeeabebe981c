/*
 * Refuses rows beyond the image's height and supplies white ones, all bits set since 0 is black.
 */
#include <stdexcept>

#include "host/images/image_writer_backends.h"

namespace host {

void RowCounter::Take() {
  if (written_ >= layout_.height) throw std::runtime_error("more rows than the image holds");
  ++written_;
}

std::vector<BYTE> RowCounter::WhiteRow() const {
  std::vector<BYTE> row(PackedRowBytes(layout_), 0xFF);
  return row;
}

}  // namespace host
