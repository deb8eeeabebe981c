#include "driver/link/line_conversion.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace driver {
namespace {

constexpr std::size_t kStep = 16;

// Widens kStep source bytes into 2 × kStep bytes. All of the step's source is loaded before any of
// its results is stored, so the results may cover the step's own source; and because the loads and
// stores go through local blocks, the compiler knows that nothing aliases and widens one vector per
// step: the driver stays standard C++, without intrinsics.
inline void WidenStep(const BYTE* source, BYTE* destination) {
  BYTE packed[kStep];
  std::memcpy(packed, source, kStep);
  // Each byte's low sample moved into its high nibble, with 16-bit shifts that the compiler can use
  // where byte shifts do not exist; the mask drops what crosses from the neighbouring byte, so the
  // result is the same in either byte order.
  std::uint16_t pairs[kStep / 2];
  std::memcpy(pairs, packed, kStep);
  for (std::uint16_t& pair : pairs) pair = static_cast<std::uint16_t>((pair << 4) & 0xF0F0);
  BYTE second[kStep];
  std::memcpy(second, pairs, kStep);
  BYTE widened[2 * kStep];
  for (std::size_t k = 0; k < kStep; ++k) {
    widened[2 * k] = static_cast<BYTE>(packed[k] & 0xF0);
    widened[2 * k + 1] = second[k];
  }
  std::memcpy(destination, widened, sizeof widened);
}

inline void WidenByte(const BYTE* source, BYTE* destination, std::size_t j) {
  const BYTE b = source[j];
  destination[2 * j] = static_cast<BYTE>(b & 0xF0);
  destination[2 * j + 1] = static_cast<BYTE>(b << 4);
}

// Source bytes [0, end) from the last back, with the result of converting them byte by byte in that
// order. Source byte j's results land on source byte 2j - lag, where lag is how far the destination
// lies before the source (0 when it does not): for j >= lag that byte has been read already, so whole
// steps may go at once; below it, a result overwrites a byte still to be read, and only the
// byte-by-byte order gives the defined result.
void WidenBackwards(const BYTE* source, BYTE* destination, std::size_t end, std::size_t lag) {
  std::size_t j = end;
  while (j >= kStep && j - kStep >= lag) {
    j -= kStep;
    WidenStep(source + j, destination + 2 * j);
  }
  while (j > 0) WidenByte(source, destination, --j);
}

// Expands the `n` source bytes at `source` into 2n bytes at `destination`.
void ExpandRow(const BYTE* source, BYTE* destination, std::size_t n) {
  if (destination < source) {
    WidenBackwards(source, destination, n, static_cast<std::size_t>(source - destination));
    return;
  }
  // The results of the source bytes from `firstBeyond` on land past the end of the row's source,
  // so they can go first and in address order; then the rest from its end back. In place, that reads
  // the middle of a line first instead of the bytes the device has only just written, and keeps half
  // of the stores streaming forwards. The split moves up to a whole number of steps below the end,
  // so that only the backward part has a tail of single bytes.
  const std::size_t ahead = static_cast<std::size_t>(destination - source);
  const std::size_t firstBeyond = ahead >= n ? 0 : (n - ahead + 1) / 2;
  const std::size_t beyond = n - (n - firstBeyond) / kStep * kStep;
  for (std::size_t j = beyond; j < n; j += kStep) WidenStep(source + j, destination + 2 * j);
  WidenBackwards(source, destination, beyond, 0);
}

}  // namespace

void MoveRowsApart(BYTE* block, INT16 rows, INT16 sourceWidth, INT16 destinationWidth) {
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
