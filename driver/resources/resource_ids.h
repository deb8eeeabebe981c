// Every id of the module's resources, named once: the dialog templates, their controls and the
// string table. The templates, the dialog procedures, the host, the tools and the tests use these
// names; the host and tools see them through driver/abi.h.
#pragma once

#include "win16/types.h"

namespace driver {

// Dialog templates.
inline constexpr WORD kSettingsDialogId = 1000;
inline constexpr WORD kHardwareInfoDialogId = 1001;
inline constexpr WORD kAboutDialogId = 1002;
inline constexpr WORD kMoreDialogId = 1003;

}  // namespace driver
