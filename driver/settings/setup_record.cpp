#include "driver/settings/setup_record.h"

#include <cstring>

#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/resources/resource_ids.h"
#include "driver/settings/scan_settings.h"
#include "win16/kernel/resource.h"
#include "win16/kernel/selector.h"

namespace driver {
namespace {

constexpr WORD kDefaultSetupWord = 2;
constexpr INT16 kSetupTextSize = 80;

}  // namespace

INT16 LoadSetupRecord(char* modelName) {
  SetupRecord& record = State().setupRecord;
  INT16 result = 1;
  if (modelName[0] == '\0') {
    record.word0 = kDefaultSetupWord;
    LoadString(State().instance, kStringModelName, modelName, sizeof(SetupRequest::modelName));
    result = 0;
  }
  // Zeroed so that a stored text shorter than the record decodes from NULs, never from stale bytes.
  char text[kSetupTextSize] = {};
  if (HOSTREADSETUP(modelName, text, kSetupTextSize) != 0) {
    DecodeHex(text, &record, sizeof record);
  } else {
    record.byte4 = 0;
  }
  return result;
}

void SaveSetupRecord() {
  SetupDialogState& setup = State().setupDialog;
  char text[kSetupTextSize];
  EncodeHex(&State().setupRecord, sizeof(SetupRecord), text);
  if (auto* hostRequest = win16::ResolveFar<SetupRequest>(setup.hostRequest)) {
    std::memcpy(hostRequest, &setup.requestCopy, sizeof(SetupRequest));
  }
  HOSTWRITESETUP(setup.requestCopy.modelName, text);
}

void TakeSetupRequest(FARADDR hostRequest) {
  SetupDialogState& setup = State().setupDialog;
  setup.hostRequest = hostRequest;
  // A request that cannot be reached reads as one that names no model: the dialog is shown.
  setup.requestCopy = SetupRequest{};
  if (const auto* request = win16::ResolveFar<SetupRequest>(hostRequest)) {
    std::memcpy(&setup.requestCopy, request, sizeof(SetupRequest));
  }
}

}  // namespace driver
