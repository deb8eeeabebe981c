// Loading and saving the hardware setup record that the host keeps under the scanner's model name.
#pragma once

#include "win16/types.h"

namespace driver {

// `modelName` is a 16-byte field; an empty one is filled with the driver's model name. Returns 1
// when the caller gave a name, 0 when it was filled in.
INT16 LoadSetupRecord(char* modelName);
// Hands the record to the host under the model name of the request copy, and gives the host its
// request back (with the name the load may have filled in).
void SaveSetupRecord();
// Keeps the host's request address and takes a copy of the request it names.
void TakeSetupRequest(FARADDR hostRequest);

}  // namespace driver
