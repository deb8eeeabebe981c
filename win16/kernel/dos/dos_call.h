// The DOS services reached through DOS3Call: the register set in, the register set back.
#pragma once

#include "win16/types.h"

namespace win16 {

struct DosRegisters {
  BYTE ah;
  BYTE al;
  WORD bx;
  WORD cx;
  WORD dx;
  const char* name;  // DS:DX of function 3Dh
  bool carry;        // set on return when the function failed; AX then holds the DOS error
  WORD ax;
};

}  // namespace win16

// 3Dh open (AL access mode, name; AX handle), 3Eh close (BX), 44h/00h get device information
// (BX; DX information), 44h/01h set device information (BX, DX with DH 0). Anything else fails
// with error 1, as an unsupported function does.
void DOS3Call(win16::DosRegisters* registers);
