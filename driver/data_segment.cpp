/*
 * Holds the one driver state object that State() hands out.
 */
#include "driver/data_segment.h"

#include "win16/kernel/selector.h"

namespace driver {
namespace {
DriverData gData;
}  // namespace

DriverData& State() { return gData; }

void ResetDriverData() {
  // Must come first, since it wipes the three members set below; it also leaves dataSegment 0
  // until LibraryStart stores the selector.
  gData = DriverData{};
  InitialControlState(gData.controls);
  gData.scan = kInitialScanState;
  gData.setupRecord = kInitialSetupRecord;
}

FARADDR FarAddressInSegment(const void* field) { return win16::FarAddressOf(gData.dataSegment, field); }

}  // namespace driver
