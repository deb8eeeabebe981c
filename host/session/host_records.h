// The records the host exchanges with DRIVER, by the names the host code uses. Their one
// declaration, with the pinned layout, is the driver's public interface.
#pragma once

#include "driver/abi.h"
#include "win16/types.h"

namespace host {

using driver::PageSizeEntry;
using driver::PageWindowParams;
using driver::ScanImageDescriptor;
using driver::SetupRequest;

// The selection rectangle of the settings, four 16-bit words in tenths of a millimetre; the
// driver hands the far address of `left` of its settings.
struct PageRect {
  INT16 left;
  INT16 top;
  INT16 right;
  INT16 bottom;
};
static_assert(sizeof(PageRect) == 8);

}  // namespace host
