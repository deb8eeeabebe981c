// Library start and end, and the entry points that need nothing but the host.
#include "driver/library.h"

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "win16/kernel/local.h"

namespace driver {

constexpr char kDeviceName[] = "DODE DOZ300u";

BOOL LibraryStart(HINSTANCE instance, WORD dataSegment, WORD heapSize, const char* /*commandLine*/) {
  // A heapSize of 0 skips LocalInit and fails at the next test; a failed start stores neither the
  // instance nor the selector.
  if (heapSize != 0 && LocalInit(dataSegment, 0, heapSize) == FALSE) return FALSE;
  if (dataSegment == 0 || heapSize == 0) return FALSE;
  State().instance = instance;
  State().dataSegment = dataSegment;
  return TRUE;
}

}  // namespace driver

extern "C" {

INT16 SCANNERINIT(INT16 hostValueA, INT16 hostValueB, char* nameBuffer, INT16 nameBufferSize) {
  const INT16 result = driver::HOSTINITDRIVER(hostValueA, hostValueB);
  // The name takes 13 bytes with its NUL, but the smallest buffer filled is 15 bytes; a smaller
  // one is left untouched. The host's result does not affect the copy.
  if (nameBuffer != nullptr && nameBufferSize > 14) lstrcpy(nameBuffer, driver::kDeviceName);
  return result;
}

INT16 SCANNERNEXTPASS(INT16) { return 0; }
INT16 SCANNERNEXTPAGE() { return 0; }
INT16 SCANNERSTOP(INT16) { return 0; }
INT16 SCANNERGETALTWINMAX() { return 0; }

INT16 SCANNERGETCAPS(driver::ScannerCaps* caps) {
  caps->descriptorSize = sizeof(driver::ScanImageDescriptor);
  caps->value6 = 0;
  caps->value8 = 0;
  // The size of ScannerCaps, counting the four leading bytes that stay as the caller had them.
  return 10;
}

INT16 WEP(INT16) {
  driver::HOSTEXITDRIVER();
  return 1;
}

}  // extern "C"
