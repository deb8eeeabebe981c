// In-place conversions of image rows, both working from the end of the block backwards so that no
// byte is overwritten before it has been moved.
#pragma once

#include "win16/types.h"

namespace driver {

// RespaceRows for two rows or more into wider ones, where rows move.
void MoveRowsApart(BYTE* block, INT16 rows, INT16 sourceWidth, INT16 destinationWidth);
// `rows` rows of `sourceWidth` bytes, packed, become rows that start every `destinationWidth`
// (not smaller) bytes; the bytes after each moved row are not written. SCANNERREAD asks this for
// every single line it reads, where no row moves: that case costs no call.
inline void RespaceRows(BYTE* block, INT16 rows, INT16 sourceWidth, INT16 destinationWidth) {
  if (rows <= 1 || sourceWidth <= 0 || destinationWidth <= sourceWidth) return;
  MoveRowsApart(block, rows, sourceWidth, destinationWidth);
}
// Each source byte holds two 4-bit samples, first pixel high; each becomes an 8-bit sample 16 × v.
// Row i's 2 × sourceWidth result bytes start at i × destinationWidth. In place for one row, and
// for several when destinationWidth is at least 2 × sourceWidth; with narrower rows, results
// overwrite source bytes still to be read, exactly as converting byte by byte from the last
// source byte back would.
void ExpandNibbles(BYTE* block, INT16 rows, INT16 sourceWidth, INT16 destinationWidth);

}  // namespace driver
