// The driver's four dialog templates, in the platform's binary form.
#pragma once

#include <vector>

#include "driver/resources/resource_ids.h"
#include "win16/types.h"

namespace driver {

std::vector<BYTE> SettingsDialogTemplate();
std::vector<BYTE> HardwareInfoDialogTemplate();
std::vector<BYTE> AboutDialogTemplate();
std::vector<BYTE> MoreDialogTemplate();

}  // namespace driver
