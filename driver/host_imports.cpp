#include "driver/host_imports.h"

namespace driver {
namespace {

struct Slots {
  FARPROC scan, prescan, updatePage, createPage, getRect, setRect, initDriver, rectToPixels, writeSetup, readSetup,
      exitDriver, defDlgProc;
  FARPROC strToL, atoI, fitWindow, decorateDlg, releaseDlg, bytesPerLine;
};

Slots slots;

template <class Proc>
Proc Bound(FARPROC slot) {
  return win16::ProcAs<Proc>(slot);
}

}  // namespace

std::vector<win16::ImportEntry> HostImports() {
  return {
      {kHostScanLibrary, kHostScan, &slots.scan},
      {kHostScanLibrary, kHostPrescan, &slots.prescan},
      {kHostScanLibrary, kHostUpdatePage, &slots.updatePage},
      {kHostScanLibrary, kHostCreatePage, &slots.createPage},
      {kHostScanLibrary, kHostGetRect, &slots.getRect},
      {kHostScanLibrary, kHostSetRect, &slots.setRect},
      {kHostScanLibrary, kHostInitDriver, &slots.initDriver},
      {kHostScanLibrary, kHostRectToPixels, &slots.rectToPixels},
      {kHostScanLibrary, kHostWriteSetup, &slots.writeSetup},
      {kHostScanLibrary, kHostReadSetup, &slots.readSetup},
      {kHostScanLibrary, kHostExitDriver, &slots.exitDriver},
      {kHostScanLibrary, kHostDefDlgProc, &slots.defDlgProc},
      {kHostUtilityLibrary, kHostStrToL, &slots.strToL},
      {kHostUtilityLibrary, kHostAtoI, &slots.atoI},
      {kHostUtilityLibrary, kHostFitWindow, &slots.fitWindow},
      {kHostUtilityLibrary, kHostDecorateDlg, &slots.decorateDlg},
      {kHostUtilityLibrary, kHostReleaseDlg, &slots.releaseDlg},
      {kHostUtilityLibrary, kHostBytesPerLine, &slots.bytesPerLine},
  };
}

INT16 HOSTSCAN(HWND dialog, FARADDR resultWord) { return Bound<HostScanProc>(slots.scan)(dialog, resultWord); }
INT16 HOSTPRESCAN(HWND dialog) { return Bound<HostPrescanProc>(slots.prescan)(dialog); }
INT16 HOSTUPDATEPAGE(HWND dialog) { return Bound<HostUpdatePageProc>(slots.updatePage)(dialog); }
HWND HOSTCREATEPAGE(HWND dialog, FARADDR params) { return Bound<HostCreatePageProc>(slots.createPage)(dialog, params); }
INT16 HOSTGETRECT(FARADDR rectangle) { return Bound<HostGetRectProc>(slots.getRect)(rectangle); }
INT16 HOSTSETRECT(FARADDR rectangle) { return Bound<HostSetRectProc>(slots.setRect)(rectangle); }
INT16 HOSTINITDRIVER(INT16 a, INT16 b) { return Bound<HostInitDriverProc>(slots.initDriver)(a, b); }
INT16 HOSTRECTTOPIXELS(INT16* pixels, const INT16* rectangle) {
  return Bound<HostRectToPixelsProc>(slots.rectToPixels)(pixels, rectangle);
}
INT16 HOSTWRITESETUP(const char* model, const char* text) {
  return Bound<HostWriteSetupProc>(slots.writeSetup)(model, text);
}
INT16 HOSTREADSETUP(const char* model, char* buffer, INT16 size) {
  return Bound<HostReadSetupProc>(slots.readSetup)(model, buffer, size);
}
INT16 HOSTEXITDRIVER() { return Bound<HostExitDriverProc>(slots.exitDriver)(); }
LRESULT HOSTDEFDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return Bound<HostDefDlgProcProc>(slots.defDlgProc)(dialog, message, wParam, lParam);
}
LONG HOSTSTRTOL(const char* text, char** end, INT16 base) {
  return Bound<HostStrToLProc>(slots.strToL)(text, end, base);
}
INT16 HOSTATOI(const char* text) { return Bound<HostAtoIProc>(slots.atoI)(text); }
INT16 HOSTFITWINDOW(HWND dialog) { return Bound<HostFitWindowProc>(slots.fitWindow)(dialog); }
INT16 HOSTDECORATEDLG(HWND dialog, HINSTANCE instance, INT16 kind) {
  return Bound<HostDecorateDlgProc>(slots.decorateDlg)(dialog, instance, kind);
}
INT16 HOSTRELEASEDLG(HWND dialog) { return Bound<HostReleaseDlgProc>(slots.releaseDlg)(dialog); }
LONG HOSTBYTESPERLINE(LONG width, INT16 bits, INT16 zero) {
  return Bound<HostBytesPerLineProc>(slots.bytesPerLine)(width, bits, zero);
}

}  // namespace driver
