// The records the host exchanges with DRIVER, declared on the host's side of the boundary: the host
// knows the driver only through its exports, so it keeps its own copy of each layout and pins it.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace host {

#pragma pack(push, 1)
// Filled by SCANNERSTART and SCANNERGETINFO; the host owns it.
struct ScanImageDescriptor {
  DWORD headerSize;        // 0
  LONG width;              // 4
  DWORD bytesPerLine;      // 8
  LONG height;             // 12
  WORD pixelBits;          // 16
  WORD toneKind;           // 18
  LONG xDotsPerMetre;      // 20
  LONG yDotsPerMetre;      // 24
  WORD imageKind;          // 28
  BYTE reserved30[6];      // 30
  WORD reserved36;         // 36
  WORD reserved38;         // 38
  WORD reserved40;         // 40
  WORD dotsPerCentimetre;  // 42
};

// What the settings dialog hands HOSTCREATEPAGE. The far addresses point into the driver's data
// segment, so the page window edits the driver's settings in place.
struct PageWindowParams {
  INT16 pageWidth;        // 0, tenths of a millimetre
  INT16 word2;            // 2
  INT16 pageHeight;       // 4, tenths of a millimetre
  INT16 word6;            // 6
  LONG long8;             // 8
  LONG long12;            // 12
  FARADDR rectangle;      // 16, left, top, right, bottom
  FARADDR resolution;     // 20
  FARADDR scale;          // 24
  FARADDR bitsPerPixel;   // 28
  FARADDR pageIndex;      // 32
  INT16 word36;           // 36
  INT16 word38;           // 38
  INT16 word40;           // 40
  INT16 pageSizeCount;    // 42
  FARADDR pageSizeTable;  // 44
};

struct PageSizeEntry {
  char name[10];  // 0, NUL-padded
  INT16 width;    // 10, tenths of a millimetre
  INT16 height;   // 12, tenths of a millimetre
};

// The initialisation parameter of the hardware information dialog.
struct SetupRequest {
  char modelName[16];  // 0, NUL-terminated, empty when the host names no model
  INT16 showDialog;    // 16
};
#pragma pack(pop)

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

static_assert(sizeof(PageWindowParams) == 48);
static_assert(offsetof(PageWindowParams, pageWidth) == 0);
static_assert(offsetof(PageWindowParams, word2) == 2);
static_assert(offsetof(PageWindowParams, pageHeight) == 4);
static_assert(offsetof(PageWindowParams, word6) == 6);
static_assert(offsetof(PageWindowParams, long8) == 8);
static_assert(offsetof(PageWindowParams, long12) == 12);
static_assert(offsetof(PageWindowParams, rectangle) == 16);
static_assert(offsetof(PageWindowParams, resolution) == 20);
static_assert(offsetof(PageWindowParams, scale) == 24);
static_assert(offsetof(PageWindowParams, bitsPerPixel) == 28);
static_assert(offsetof(PageWindowParams, pageIndex) == 32);
static_assert(offsetof(PageWindowParams, word36) == 36);
static_assert(offsetof(PageWindowParams, word38) == 38);
static_assert(offsetof(PageWindowParams, word40) == 40);
static_assert(offsetof(PageWindowParams, pageSizeCount) == 42);
static_assert(offsetof(PageWindowParams, pageSizeTable) == 44);

static_assert(sizeof(PageSizeEntry) == 14);
static_assert(offsetof(PageSizeEntry, name) == 0);
static_assert(offsetof(PageSizeEntry, width) == 10);
static_assert(offsetof(PageSizeEntry, height) == 12);

static_assert(sizeof(SetupRequest) == 18);
static_assert(offsetof(SetupRequest, modelName) == 0);
static_assert(offsetof(SetupRequest, showDialog) == 16);

// The selection rectangle of the settings, four 16-bit words in tenths of a millimetre.
struct PageRect {
  INT16 left;
  INT16 top;
  INT16 right;
  INT16 bottom;
};
static_assert(sizeof(PageRect) == 8);

}  // namespace host
