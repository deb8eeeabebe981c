// The page window: a child of the settings dialog's frame 1031 that shows the selection, the image
// size text 1043 and the prescan preview. Its state lives in the host session.
#pragma once

#include "win16/types.h"

namespace host {

inline constexpr const char* kPageWindowClass = "DozPageWindow";
inline constexpr INT16 kPageWindowId = 1039;

inline constexpr INT16 kParameterGroupId = 1001;
inline constexpr INT16 kParameterComboId = 1002;
inline constexpr INT16 kSaveParametersId = 1003;
inline constexpr INT16 kRemoveParametersId = 1004;
inline constexpr INT16 kPageFrameId = 1031;
inline constexpr INT16 kImageSizeTextId = 1043;
inline constexpr INT16 kPageSizeComboId = 1051;

}  // namespace host
