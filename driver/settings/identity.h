// Reading the driver's identity resource, and the driver's title as a window caption.
#pragma once

#include "driver/settings/identity_record.h"
#include "win16/types.h"

namespace driver {

// Fills `identity` from the module's identity resource. Returns 1 when it was read, 0 when it cannot
// be found, loaded or locked; the record is then left as it was.
INT16 LoadDriverIdentity(DriverIdentity& identity);
// Gives `window` the driver's title (kStringTitle) as its caption; a null window is left alone.
void SetDriverCaption(HWND window);

}  // namespace driver
