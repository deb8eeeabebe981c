// TOVRALIB: parsing, line sizes and dialog decoration. Decoration is recorded and undone, nothing
// more: the headless dialogs have nothing to paint.
#include "host/modules/host_library.h"
#include "host/modules/number_parsing.h"
#include "host/session/geometry.h"
#include "host/session/host_session.h"

namespace host {

LONG HOSTSTRTOL(const char* text, char** end, INT16 base) { return ParseLong(text, end, base); }

INT16 HOSTATOI(const char* text) { return ParseInt16(text); }

INT16 HOSTFITWINDOW(HWND) { return 0; }

INT16 HOSTDECORATEDLG(HWND dialog, HINSTANCE, INT16) {
  Session().decoratedDialogs.insert(dialog);
  return 0;
}

// The settings dialog releases without ever having been decorated; that is fine.
INT16 HOSTRELEASEDLG(HWND dialog) {
  Session().decoratedDialogs.erase(dialog);
  return 0;
}

// The third argument selects nothing in this host.
LONG HOSTBYTESPERLINE(LONG width, INT16 bitsPerPixel, INT16) { return BytesPerLine(width, bitsPerPixel); }

}  // namespace host
