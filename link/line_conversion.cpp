#include "link/line_conversion.h"

#include <cstddef>
#include <cstring>

namespace driver {
namespace {

// One source byte's two result bytes, in memory order.
struct NibblePair {
  BYTE first;
  BYTE second;
};

constexpr std::size_t kChunk = 32;

// Expands `n` source bytes at `source` into 2n bytes at `destination`. Works on chunks copied out
// first, from the last chunk back, so it is safe in place as long as each chunk's result starts at
// or after the chunk's own source bytes, which holds whenever destination >= source.
void ExpandBackwards(const BYTE* source, BYTE* destination, std::size_t n) {
  std::size_t left = n;
  while (left >= kChunk) {
    left -= kChunk;
    BYTE in[kChunk];
    NibblePair out[kChunk];
    std::memcpy(in, source + left, kChunk);
    for (std::size_t k = 0; k < kChunk; ++k) {
      out[k].first = static_cast<BYTE>(in[k] & 0xF0);
      out[k].second = static_cast<BYTE>(in[k] << 4);
    }
    std::memcpy(destination + 2 * left, out, sizeof out);
  }
  while (left > 0) {
    --left;
    const BYTE b = source[left];
    destination[2 * left] = static_cast<BYTE>(b & 0xF0);
    destination[2 * left + 1] = static_cast<BYTE>(b << 4);
  }
}

}  // namespace

void RespaceRows(BYTE* block, INT16 rows, INT16 sourceWidth, INT16 destinationWidth) {
  if (rows <= 0 || sourceWidth <= 0 || destinationWidth < sourceWidth) return;
  for (INT16 i = static_cast<INT16>(rows - 1); i >= 0; --i) {
    const std::size_t from = static_cast<std::size_t>(i) * static_cast<std::size_t>(sourceWidth);
    const std::size_t to = static_cast<std::size_t>(i) * static_cast<std::size_t>(destinationWidth);
    if (from != to) std::memmove(block + to, block + from, static_cast<std::size_t>(sourceWidth));
  }
}

void ExpandNibbles(BYTE* block, INT16 rows, INT16 sourceWidth, INT16 destinationWidth) {
  if (rows <= 0 || sourceWidth <= 0 || destinationWidth < 0) return;
  for (INT16 i = static_cast<INT16>(rows - 1); i >= 0; --i) {
    const std::size_t from = static_cast<std::size_t>(i) * static_cast<std::size_t>(sourceWidth);
    const std::size_t to = static_cast<std::size_t>(i) * static_cast<std::size_t>(destinationWidth);
    ExpandBackwards(block + from, block + to, static_cast<std::size_t>(sourceWidth));
  }
}

}  // namespace driver
