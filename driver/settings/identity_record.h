// The driver's identity as read from its resource of type 768.
#pragma once

#include "win16/types.h"

namespace driver {

constexpr WORD kIdentityResourceType = 768;
constexpr WORD kIdentityResourceId = 1;
constexpr DWORD kIdentityResourceSize = 144;

struct DriverIdentity {
  DWORD number1;
  DWORD number2;
  DWORD number3;
  DWORD number4;
  DWORD number5;
  DWORD number6;
  char description[64];
  char version[20];
};

}  // namespace driver
