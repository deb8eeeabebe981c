// Dialog units to pixels. The headless screen has one fixed font, so the dialog base units are fixed
// too: 4 horizontal dialog units are 6 pixels and 8 vertical ones 13 pixels.
#pragma once

#include "win16/gdi.h"
#include "win16/types.h"

namespace win16 {

constexpr INT16 kDialogBaseUnitX = 6;
constexpr INT16 kDialogBaseUnitY = 13;

inline INT16 DialogUnitsToPixelsX(INT16 units) { return MulDiv(units, kDialogBaseUnitX, 4); }
inline INT16 DialogUnitsToPixelsY(INT16 units) { return MulDiv(units, kDialogBaseUnitY, 8); }

}  // namespace win16
