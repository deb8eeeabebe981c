// The host's two libraries as DRIVER imports them by ordinal: TOVRASCA (page window, scan and
// prescan, stored setups, default dialog processing) and TOVRALIB (parsing, line sizes, dialog
// decoration). The signatures are the ones the driver calls through.
#pragma once

#include "win16/types.h"

namespace host {

inline constexpr const char* kScanLibraryName = "TOVRASCA";
inline constexpr const char* kUtilityLibraryName = "TOVRALIB";

// TOVRASCA
INT16 HOSTSCAN(HWND dialog, FARADDR resultWord);                                  // 10
INT16 HOSTPRESCAN(HWND dialog);                                                   // 11
INT16 HOSTUPDATEPAGE(HWND dialog);                                                // 12
HWND HOSTCREATEPAGE(HWND dialog, FARADDR pageWindowParams);                       // 20
INT16 HOSTGETRECT(FARADDR rectangle);                                             // 21
INT16 HOSTSETRECT(FARADDR rectangle);                                             // 22
INT16 HOSTINITDRIVER(INT16 valueA, INT16 valueB);                                 // 26
INT16 HOSTRECTTOPIXELS(INT16* pixels, const INT16* rectangle);                    // 30
INT16 HOSTWRITESETUP(const char* modelName, const char* setupText);               // 32
INT16 HOSTREADSETUP(const char* modelName, char* buffer, INT16 size);             // 33
INT16 HOSTEXITDRIVER();                                                           // 34
LRESULT HOSTDEFDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);  // 40
// TOVRALIB
LONG HOSTSTRTOL(const char* text, char** end, INT16 base);           // 30
INT16 HOSTATOI(const char* text);                                    // 31
INT16 HOSTFITWINDOW(HWND dialog);                                    // 62
INT16 HOSTDECORATEDLG(HWND dialog, HINSTANCE instance, INT16 kind);  // 152
INT16 HOSTRELEASEDLG(HWND dialog);                                   // 153
LONG HOSTBYTESPERLINE(LONG width, INT16 bitsPerPixel, INT16 zero);   // 213

// Registers the module images "TOVRASCA" and "TOVRALIB" with every operation at its ordinal.
void RegisterHostModules();

// The resolution and scale the page window shows (from PageWindowParams), 100 and 100 without one.
INT16 PageResolution();
INT16 PageScale();

}  // namespace host
