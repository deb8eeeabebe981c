/*
 * Maps 16-bit selectors to blocks of host memory and converts between far addresses and pointers.
 * RegisterSegment hands out a selector, and both conversions look it up in the one shared table
 * and check bounds against the registered size. The table does not own the memory: a block must
 * outlive its registration.
 */
#include "win16/kernel/selector.h"

#include <cstdint>
#include <map>

namespace win16 {
namespace {

struct Segment {
  BYTE* base;
  DWORD size;
};

struct SelectorTable {
  std::map<WORD, Segment> segments;
  WORD next = 0x0107;
};

SelectorTable& table() {
  static SelectorTable instance;
  return instance;
}

}  // namespace

WORD RegisterSegment(void* base, DWORD size) {
  if (base == nullptr || size == 0 || size > kMaxSegmentSize) return 0;
  SelectorTable& t = table();
  // Selectors step by 8 as descriptor table indices do; 0 stays the null selector.
  for (int tries = 0; tries < 0x2000; ++tries) {
    const WORD selector = t.next;
    t.next = static_cast<WORD>(t.next + 8);
    // After 0xFFFF the sum wraps to 7, and numbering restarts at 0x0107. That cycle has 8160
    // selectors, so the 0x2000 tries cover all of them before giving up.
    if (t.next < 8) t.next = 0x0107;
    if (selector != 0 && t.segments.count(selector) == 0) {
      t.segments[selector] = Segment{static_cast<BYTE*>(base), size};
      return selector;
    }
  }
  return 0;
}

void UnregisterSegment(WORD selector) { table().segments.erase(selector); }

void ResetSelectors() {
  table().segments.clear();
  table().next = 0x0107;
}

void* ResolveFarAddress(FARADDR address, DWORD length) {
  auto it = table().segments.find(SELECTOROF(address));
  if (it == table().segments.end()) return nullptr;
  const DWORD offset = OFFSETOF(address);
  const Segment& segment = it->second;
  // Subtracting avoids a 32-bit overflow of offset + length. In a 0x100-byte segment, offset 0xF0
  // allows length 0x10 but not 0x11.
  if (offset > segment.size || length > segment.size - offset) return nullptr;
  return segment.base + offset;
}

FARADDR FarAddressOf(WORD selector, const void* pointer) {
  auto it = table().segments.find(selector);
  if (it == table().segments.end() || pointer == nullptr) return 0;
  // Compared as integers, since ordering pointers to unrelated objects has no defined result.
  const auto base = reinterpret_cast<std::uintptr_t>(it->second.base);
  const auto at = reinterpret_cast<std::uintptr_t>(pointer);
  // The offset is now below the size, at most 0x10000, so it fits the WORD cast.
  if (at < base || at - base >= it->second.size) return 0;
  return MAKELP(selector, static_cast<WORD>(at - base));
}

}  // namespace win16
