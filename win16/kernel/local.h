// Local heap set-up and the string copy of the kernel.
#pragma once

#include "win16/types.h"

namespace win16 {

struct LocalInitCall {
  WORD segment;
  WORD start;
  WORD end;
};

void SetLocalInitFails(bool fail);
// The arguments of the last LocalInit, for tests; calls is 0 before any.
LocalInitCall LastLocalInit();
int LocalInitCalls();
void ResetLocalHeap();

}  // namespace win16

BOOL LocalInit(WORD segment, WORD start, WORD end);
char* lstrcpy(char* destination, const char* source);
