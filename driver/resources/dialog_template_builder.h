// Writes dialog templates in the platform's binary form from tables of controls.
#pragma once

#include <span>
#include <vector>

#include "win16/types.h"

namespace driver {

struct ControlSpec {
  INT16 id;  // -1 for controls that are never addressed, stored as 0xFFFF
  BYTE classByte;
  const char* text;
  INT16 x;
  INT16 y;
  INT16 cx;
  INT16 cy;
  DWORD style;
};

struct DialogSpec {
  const char* caption;
  INT16 x;
  INT16 y;
  INT16 cx;
  INT16 cy;
  DWORD style;  // with DS_SETFONT, the point size and face name follow the caption
  WORD pointSize;
  const char* faceName;
  std::span<const ControlSpec> controls;
};

std::vector<BYTE> BuildDialogTemplate(const DialogSpec& dialog);

}  // namespace driver
