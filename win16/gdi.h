// The GDI services this code uses.
#pragma once

#include "win16/types.h"

// a × b / c with a 32-bit intermediate, rounded to nearest with halves away from zero, saturated to
// the 16-bit range; a zero divisor gives the saturated value of the product's sign.
INT16 MulDiv(INT16 a, INT16 b, INT16 c);
