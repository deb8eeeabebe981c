#include "driver/export_table.h"

#include "driver/exports.h"

namespace driver {
namespace {

template <class Proc>
FARPROC Entry(Proc proc) {
  return reinterpret_cast<FARPROC>(proc);
}

}  // namespace

std::vector<win16::ExportEntry> DriverExports() {
  return {
      {"SCANNERINIT", kOrdinalScannerInit, Entry(&SCANNERINIT)},
      {"SCANNERSTART", kOrdinalScannerStart, Entry(&SCANNERSTART)},
      {"SCANNERREAD", kOrdinalScannerRead, Entry(&SCANNERREAD)},
      {"SCANNERNEXTPASS", kOrdinalScannerNextPass, Entry(&SCANNERNEXTPASS)},
      {"SCANNERNEXTPAGE", kOrdinalScannerNextPage, Entry(&SCANNERNEXTPAGE)},
      {"SCANNERSTOP", kOrdinalScannerStop, Entry(&SCANNERSTOP)},
      {"SCANNEREXIT", kOrdinalScannerExit, Entry(&SCANNEREXIT)},
      {"SCANNERGETINFO", kOrdinalScannerGetInfo, Entry(&SCANNERGETINFO)},
      {"SCANNERGETCAPS", kOrdinalScannerGetCaps, Entry(&SCANNERGETCAPS)},
      {"SCANNERGETALTWINMAX", kOrdinalScannerGetAltWinMax, Entry(&SCANNERGETALTWINMAX)},
      {"SCANNERSAVECONFIG", kOrdinalScannerSaveConfig, Entry(&SCANNERSAVECONFIG)},
      {"SCANNERRESTORECONFIG", kOrdinalScannerRestoreConfig, Entry(&SCANNERRESTORECONFIG)},
      {"SCANNERSETTINGDLGPROC", kOrdinalSettingDlgProc, Entry(&SCANNERSETTINGDLGPROC)},
      {"SCANNERSETUPDLGPROC", kOrdinalSetupDlgProc, Entry(&SCANNERSETUPDLGPROC)},
      {"MOREDLGPROC", kOrdinalMoreDlgProc, Entry(&MOREDLGPROC)},
      {"ABOUTDLGPROC", kOrdinalAboutDlgProc, Entry(&ABOUTDLGPROC)},
      {"WEP", kOrdinalWep, Entry(&WEP), /*resident=*/true},
  };
}

}  // namespace driver
