// The entry points that the DRIVER module exports, by name and by ordinal.
#pragma once

#include "driver/link/scan_records.h"
#include "win16/types.h"

// Spells out by hand the C entry points and ordinals that driver/abi.h generates from
// DRIVER_EXPORT_LIST. Both headers declare the same names with C linkage, so a signature changed
// on one side only fails to compile wherever the two are included together. SCANNERINIT and WEP
// pass the start and end of the module's use on to the host, through HOSTINITDRIVER and
// HOSTEXITDRIVER.
#define DRIVER_EXPORT __attribute__((visibility("default")))

extern "C" {

DRIVER_EXPORT INT16 SCANNERINIT(INT16 hostValueA, INT16 hostValueB, char* nameBuffer, INT16 nameBufferSize);
DRIVER_EXPORT INT16 SCANNERSTART(HWND owner, driver::ScanImageDescriptor* info);
DRIVER_EXPORT INT16 SCANNERREAD(BYTE* destination, INT16 lines);
DRIVER_EXPORT INT16 SCANNERNEXTPASS(INT16 ignored);
DRIVER_EXPORT INT16 SCANNERNEXTPAGE();
DRIVER_EXPORT INT16 SCANNERSTOP(INT16 ignored);
DRIVER_EXPORT INT16 SCANNEREXIT();
DRIVER_EXPORT INT16 SCANNERGETINFO(driver::ScanImageDescriptor* info);
DRIVER_EXPORT INT16 SCANNERGETCAPS(driver::ScannerCaps* caps);
DRIVER_EXPORT INT16 SCANNERGETALTWINMAX();
DRIVER_EXPORT char* SCANNERSAVECONFIG(char* buffer, INT16 keepCurrent, INT16 source);
DRIVER_EXPORT char* SCANNERRESTORECONFIG(char* text);
DRIVER_EXPORT BOOL SCANNERSETTINGDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT BOOL SCANNERSETUPDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT BOOL MOREDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT BOOL ABOUTDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
DRIVER_EXPORT INT16 WEP(INT16 reason);

}  // extern "C"

namespace driver {

// DriverExports() takes its ordinals from DRIVER_EXPORT_LIST, not from here, so changing a value
// in this enum does not move an entry point; change the list with it.
enum ExportOrdinal : WORD {
  kOrdinalScannerInit = 30,
  kOrdinalScannerStart = 31,
  kOrdinalScannerRead = 32,
  kOrdinalScannerNextPass = 33,
  kOrdinalScannerNextPage = 34,
  kOrdinalScannerStop = 35,
  kOrdinalScannerExit = 36,
  kOrdinalScannerRestoreConfig = 40,
  kOrdinalScannerSaveConfig = 41,
  kOrdinalScannerGetInfo = 50,
  kOrdinalScannerGetCaps = 51,
  kOrdinalScannerGetAltWinMax = 53,
  kOrdinalSettingDlgProc = 90,
  kOrdinalSetupDlgProc = 91,
  kOrdinalMoreDlgProc = 92,
  kOrdinalAboutDlgProc = 93,
  kOrdinalWep = 99,
};

}  // namespace driver
