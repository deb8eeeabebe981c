// The driver's identity as read from its identity resource.
#pragma once

#include "driver/resources/resource_ids.h"
#include "win16/types.h"

namespace driver {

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
