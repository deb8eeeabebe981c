/*
 * Resets the platform's parts one after another through their own reset functions.
 */
#include "win16/platform.h"

#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/local.h"
#include "win16/kernel/module.h"
#include "win16/kernel/resource.h"
#include "win16/kernel/selector.h"
#include "win16/user/focus.h"
#include "win16/user/message_box.h"
#include "win16/user/window_manager.h"

namespace win16 {

void ResetPlatform() {
  // Runs before ResetSelectors because it gives the modules' data selectors back to that table.
  ResetModules();
  ResetResources();
  ResetSelectors();
  ResetLocalHeap();
  ResetMessageBoxes();
  ResetFocus();
  ResetWindows();
  ResetDevices();
}

}  // namespace win16
