// Loading and saving the hardware setup record that the host keeps under the scanner's model name.
#pragma once

#include "driver/abi.h"
#include "win16/types.h"

namespace driver {

#pragma pack(push, 1)
// The hardware setup record that the host stores, as text, under the model name.
struct SetupRecord {
  WORD word0;      // 0: 0x3000 at load; 2 when the setup is asked for without a model name
  WORD word2;      // 2
  BYTE byte4;      // 4: cleared when nothing is stored for the model
  BYTE bytes5[2];  // 5
};
#pragma pack(pop)
static_assert(sizeof(SetupRecord) == 7);

constexpr SetupRecord kInitialSetupRecord{0x3000, 0, 0, {0, 0}};

// `modelName` is a 16-byte field; an empty one is filled with the driver's model name. Returns 1
// when the caller gave a name, 0 when it was filled in.
INT16 LoadSetupRecord(char* modelName);
// Hands the record to the host under the model name of the request copy, and gives the host its
// request back (with the name the load may have filled in).
void SaveSetupRecord();
// Keeps the host's request address and takes a copy of the request it names.
void TakeSetupRequest(FARADDR hostRequest);

}  // namespace driver
