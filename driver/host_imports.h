// The operations of the host's two libraries that the driver imports by ordinal, with the argument
// orders the host expects. Calls go through slots that the loader binds when the driver is loaded.
#pragma once

#include <vector>

#include "win16/kernel/module.h"
#include "win16/types.h"

namespace driver {

inline constexpr const char* kHostScanLibrary = "TOVRASCA";
inline constexpr const char* kHostUtilityLibrary = "TOVRALIB";

// TOVRASCA
using HostScanProc = INT16 (*)(HWND dialog, FARADDR resultWord);
using HostPrescanProc = INT16 (*)(HWND dialog);
using HostUpdatePageProc = INT16 (*)(HWND dialog);
using HostCreatePageProc = HWND (*)(HWND dialog, FARADDR pageWindowParams);
using HostGetRectProc = INT16 (*)(FARADDR rectangle);
using HostSetRectProc = INT16 (*)(FARADDR rectangle);
using HostInitDriverProc = INT16 (*)(INT16 valueA, INT16 valueB);
using HostRectToPixelsProc = INT16 (*)(INT16* pixels, const INT16* rectangle);
using HostWriteSetupProc = INT16 (*)(const char* modelName, const char* setupText);
using HostReadSetupProc = INT16 (*)(const char* modelName, char* buffer, INT16 size);
using HostExitDriverProc = INT16 (*)();
using HostDefDlgProcProc = LRESULT (*)(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// TOVRALIB
using HostStrToLProc = LONG (*)(const char* text, char** end, INT16 base);
using HostAtoIProc = INT16 (*)(const char* text);
using HostFitWindowProc = INT16 (*)(HWND dialog);
using HostDecorateDlgProc = INT16 (*)(HWND dialog, HINSTANCE instance, INT16 kind);
using HostReleaseDlgProc = INT16 (*)(HWND dialog);
using HostBytesPerLineProc = LONG (*)(LONG width, INT16 bitsPerPixel, INT16 zero);

enum HostScanOrdinal : WORD {
  kHostScan = 10,
  kHostPrescan = 11,
  kHostUpdatePage = 12,
  kHostCreatePage = 20,
  kHostGetRect = 21,
  kHostSetRect = 22,
  kHostInitDriver = 26,
  kHostRectToPixels = 30,
  kHostWriteSetup = 32,
  kHostReadSetup = 33,
  kHostExitDriver = 34,
  kHostDefDlgProc = 40,
};

enum HostUtilityOrdinal : WORD {
  kHostStrToL = 30,
  kHostAtoI = 31,
  kHostFitWindow = 62,
  kHostDecorateDlg = 152,
  kHostReleaseDlg = 153,
  kHostBytesPerLine = 213,
};

// The import table of the module: module name, ordinal and the slot the loader fills.
std::vector<win16::ImportEntry> HostImports();

INT16 HOSTSCAN(HWND dialog, FARADDR resultWord);
INT16 HOSTPRESCAN(HWND dialog);
INT16 HOSTUPDATEPAGE(HWND dialog);
HWND HOSTCREATEPAGE(HWND dialog, FARADDR pageWindowParams);
INT16 HOSTGETRECT(FARADDR rectangle);
INT16 HOSTSETRECT(FARADDR rectangle);
INT16 HOSTINITDRIVER(INT16 valueA, INT16 valueB);
INT16 HOSTRECTTOPIXELS(INT16* pixels, const INT16* rectangle);
INT16 HOSTWRITESETUP(const char* modelName, const char* setupText);
INT16 HOSTREADSETUP(const char* modelName, char* buffer, INT16 size);
INT16 HOSTEXITDRIVER();
LRESULT HOSTDEFDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
LONG HOSTSTRTOL(const char* text, char** end, INT16 base);
INT16 HOSTATOI(const char* text);
INT16 HOSTFITWINDOW(HWND dialog);
INT16 HOSTDECORATEDLG(HWND dialog, HINSTANCE instance, INT16 kind);
INT16 HOSTRELEASEDLG(HWND dialog);
LONG HOSTBYTESPERLINE(LONG width, INT16 bitsPerPixel, INT16 zero);

}  // namespace driver
