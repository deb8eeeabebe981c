// The selector table: blocks registered as segments get a selector, and far addresses into them are
// resolved with a bounds check, so a bad far address reaches nothing instead of stray memory.
#pragma once

#include "win16/types.h"

namespace win16 {

constexpr DWORD kMaxSegmentSize = 0x10000;

// Registers [base, base + size) as a segment (size at most 64 KB) and returns its selector, 0 on failure.
WORD RegisterSegment(void* base, DWORD size);
void UnregisterSegment(WORD selector);
void ResetSelectors();

// The address of `length` bytes at `address`, or nullptr when they do not lie wholly inside a registered segment.
void* ResolveFarAddress(FARADDR address, DWORD length);

template <class T>
T* ResolveFar(FARADDR address) {
  return static_cast<T*>(ResolveFarAddress(address, sizeof(T)));
}

// The far address of `pointer` inside the segment `selector`, 0 when it lies outside.
FARADDR FarAddressOf(WORD selector, const void* pointer);

}  // namespace win16
