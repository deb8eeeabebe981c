// What the settings dialog hands the host's page window, and what it keeps while it is open.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace driver {

#pragma pack(push, 1)
struct PageSizeEntry {
  char name[10];  // 0, NUL-padded
  WORD width;     // 10, tenths of a millimetre
  WORD height;    // 12
};

struct PageWindowParams {
  WORD pageWidth;         // 0: 2159
  WORD word2;             // 2: 0
  WORD pageHeight;        // 4: 3556
  WORD word6;             // 6: 2896
  DWORD dword8;           // 8: 10000
  DWORD dword12;          // 12: 10000
  FARADDR rectangle;      // 16: `left` of the current settings; top, right, bottom follow
  FARADDR resolution;     // 20
  FARADDR scale;          // 24
  FARADDR bitsPerPixel;   // 28
  FARADDR pageIndex;      // 32
  WORD word36;            // 36: 0
  WORD word38;            // 38: 16
  WORD word40;            // 40: 0
  WORD pageSizeCount;     // 42: 3
  FARADDR pageSizeTable;  // 44
};
#pragma pack(pop)

static_assert(sizeof(PageSizeEntry) == 14);
static_assert(offsetof(PageSizeEntry, width) == 10);
static_assert(offsetof(PageSizeEntry, height) == 12);
static_assert(sizeof(PageWindowParams) == 48);
static_assert(offsetof(PageWindowParams, dword8) == 8);
static_assert(offsetof(PageWindowParams, dword12) == 12);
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

struct ScaleRange {
  INT16 lower;
  INT16 upper;
};

struct SettingsDialogState {
  HWND settingsDialogHandle;
  FARADDR hostResultWord;
  HWND pageWindow;
  ScaleRange scaleRange;
  PageWindowParams pageWindowParams;
  PageSizeEntry pageSizeTable[3];
};

}  // namespace driver
