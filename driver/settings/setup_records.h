// The hardware setup record that the host stores under the model name, and the host's request.
#pragma once

#include <cstddef>

#include "win16/types.h"

namespace driver {

#pragma pack(push, 1)
struct SetupRecord {
  WORD word0;      // 0: 0x3000 at load; 2 when the setup is asked for without a model name
  WORD word2;      // 2
  BYTE byte4;      // 4: cleared when nothing is stored for the model
  BYTE bytes5[2];  // 5
};

struct SetupRequest {
  char modelName[16];  // 0
  WORD showDialog;     // 16
};
#pragma pack(pop)

static_assert(sizeof(SetupRecord) == 7);
static_assert(offsetof(SetupRecord, word2) == 2);
static_assert(offsetof(SetupRecord, byte4) == 4);
static_assert(offsetof(SetupRecord, bytes5) == 5);
static_assert(sizeof(SetupRequest) == 18);
static_assert(offsetof(SetupRequest, showDialog) == 16);

constexpr SetupRecord kInitialSetupRecord{0x3000, 0, 0, {0, 0}};

}  // namespace driver
