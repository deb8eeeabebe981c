// Records that the host owns and the driver fills: the image descriptor and the capabilities.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace driver {

#pragma pack(push, 1)
// Byte layout shared with the host, so the order and widths of the fields are fixed.
// SCANNERGETINFO fills it; the number beside each field is its byte offset.
struct ScanImageDescriptor {
  // SCANNERGETINFO stores 28 here: the offset of imageKind, not the 44 bytes of the whole record.
  DWORD headerSize;        // 0
  LONG width;              // 4
  DWORD bytesPerLine;      // 8
  LONG height;             // 12
  WORD pixelBits;          // 16
  WORD toneKind;           // 18
  LONG xDotsPerMetre;      // 20
  LONG yDotsPerMetre;      // 24
  WORD imageKind;          // 28
  BYTE reserved30[6];      // 30, never written
  WORD reserved36;         // 36
  WORD reserved38;         // 38
  WORD reserved40;         // 40
  WORD dotsPerCentimetre;  // 42
};

struct ScannerCaps {
  BYTE hostOwned[4];    // 0, never written
  WORD descriptorSize;  // 4
  WORD value6;          // 6
  WORD value8;          // 8
};
#pragma pack(pop)

// A field inserted, moved or given another width stops the build here instead of shifting what the
// host reads. The checks also hold DWORD and LONG to four bytes, which matters where the
// compiler's own long has eight.
static_assert(sizeof(ScanImageDescriptor) == 44);
static_assert(offsetof(ScanImageDescriptor, headerSize) == 0);
static_assert(offsetof(ScanImageDescriptor, width) == 4);
static_assert(offsetof(ScanImageDescriptor, bytesPerLine) == 8);
static_assert(offsetof(ScanImageDescriptor, height) == 12);
static_assert(offsetof(ScanImageDescriptor, pixelBits) == 16);
static_assert(offsetof(ScanImageDescriptor, toneKind) == 18);
static_assert(offsetof(ScanImageDescriptor, xDotsPerMetre) == 20);
static_assert(offsetof(ScanImageDescriptor, yDotsPerMetre) == 24);
static_assert(offsetof(ScanImageDescriptor, imageKind) == 28);
static_assert(offsetof(ScanImageDescriptor, reserved30) == 30);
static_assert(offsetof(ScanImageDescriptor, reserved36) == 36);
static_assert(offsetof(ScanImageDescriptor, reserved38) == 38);
static_assert(offsetof(ScanImageDescriptor, reserved40) == 40);
static_assert(offsetof(ScanImageDescriptor, dotsPerCentimetre) == 42);

static_assert(sizeof(ScannerCaps) == 10);
static_assert(offsetof(ScannerCaps, descriptorSize) == 4);
static_assert(offsetof(ScannerCaps, value6) == 6);
static_assert(offsetof(ScannerCaps, value8) == 8);

}  // namespace driver
