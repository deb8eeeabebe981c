#include "driver/link/line_conversion.h"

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

// Widens kChunk source bytes into 2 × kChunk bytes. The result is built in a local block before it
// is stored, so the source may lie under the destination; the local block also tells the compiler
// that nothing aliases, so it widens whole vectors at a time. The driver stays standard C++: no
// intrinsics, the compiler's vectoriser does the work.
inline void WidenChunk(const BYTE* in, BYTE* destination) {
  NibblePair out[kChunk];
  for (std::size_t k = 0; k < kChunk; ++k) {
    out[k].first = static_cast<BYTE>(in[k] & 0xF0);
    out[k].second = static_cast<BYTE>(in[k] << 4);
  }
  std::memcpy(destination, out, sizeof out);
}

inline void WidenByte(const BYTE* source, BYTE* destination, std::size_t j) {
  const BYTE b = source[j];
  destination[2 * j] = static_cast<BYTE>(b & 0xF0);
  destination[2 * j + 1] = static_cast<BYTE>(b << 4);
}

// Source bytes [begin, end) from the last back: safe whenever destination >= source, because each
// result lands at or after bytes that have been read already.
void WidenBackwards(const BYTE* source, BYTE* destination, std::size_t begin, std::size_t end) {
  std::size_t left = end;
  while (left >= begin + kChunk) {
    left -= kChunk;
    WidenChunk(source + left, destination + 2 * left);
  }
  while (left > begin) WidenByte(source, destination, --left);
}

// Source bytes [begin, end) from the first on, for results that cover no unread source byte.
void WidenForwards(const BYTE* source, BYTE* destination, std::size_t begin, std::size_t end) {
  std::size_t j = begin;
  for (; j + kChunk <= end; j += kChunk) WidenChunk(source + j, destination + 2 * j);
  for (; j < end; ++j) WidenByte(source, destination, j);
}

// Expands `n` source bytes at `source` into 2n bytes at `destination` (not before `source`).
void ExpandRow(const BYTE* source, BYTE* destination, std::size_t n) {
  if (destination >= source + n) {
    WidenForwards(source, destination, 0, n);
    return;
  }
  if (destination != source) {
    WidenBackwards(source, destination, 0, n);
    return;
  }
  // In place: the results of the upper half of the source land beyond the source, so they can go
  // first and in address order, which keeps the stores streaming; the lower half then goes from
  // its end back.
  const std::size_t half = (n + 1) / 2;
  WidenForwards(source, destination, half, n);
  WidenBackwards(source, destination, 0, half);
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
    ExpandRow(block + from, block + to, static_cast<std::size_t>(sourceWidth));
  }
}

}  // namespace driver
