#include "win16/platform.h"

#include "win16/kernel/local.h"
#include "win16/kernel/module.h"
#include "win16/kernel/resource.h"
#include "win16/kernel/selector.h"

namespace win16 {

void ResetPlatform() {
  ResetModules();
  ResetResources();
  ResetSelectors();
  ResetLocalHeap();
}

}  // namespace win16
