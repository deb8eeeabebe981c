// The driver's four dialog templates, in the platform's binary form.
#pragma once

#include <vector>

#include "win16/types.h"

namespace driver {

constexpr WORD kSettingsDialogId = 1000;
constexpr WORD kHardwareInfoDialogId = 1001;
constexpr WORD kAboutDialogId = 1002;
constexpr WORD kMoreDialogId = 1003;

std::vector<BYTE> SettingsDialogTemplate();
std::vector<BYTE> HardwareInfoDialogTemplate();
std::vector<BYTE> AboutDialogTemplate();
std::vector<BYTE> MoreDialogTemplate();

}  // namespace driver
