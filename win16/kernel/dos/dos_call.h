// The DOS services reached through DOS3Call: the register set in, the register set back.
#pragma once

#include "win16/types.h"

namespace win16 {

// The DOS functions the layer serves (AH), their subfunctions (AL) and the access mode the driver
// opens its device with: written once here, for the layer, the driver and the fakes alike.
enum DosFunction : BYTE {
  kDosOpenFile = 0x3D,
  kDosCloseFile = 0x3E,
  kDosDeviceControl = 0x44,
};

enum DosDeviceControl : BYTE {
  kDosGetDeviceInformation = 0x00,
  kDosSetDeviceInformation = 0x01,
};

enum DosAccessMode : BYTE {
  kDosReadOnly = 0x00,
  kDosWriteOnly = 0x01,
  kDosReadWrite = 0x02,
};

// Bits of the device information word of IOCTL 44h/00h and 44h/01h.
constexpr WORD kDeviceInfoRaw = 0x0020;
constexpr WORD kDeviceInfoNotEof = 0x0040;
constexpr WORD kDeviceInfoCharacterDevice = 0x0080;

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
