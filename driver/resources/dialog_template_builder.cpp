/*
 * Serialises a dialog description into a packed byte stream: header, optional font, then one
 * record per control. Each field is appended in turn, so the order of the calls is the format.
 */
#include "driver/resources/dialog_template_builder.h"

#include <cstring>

#include "win16/messages.h"

namespace driver {
namespace {

class Writer {
 public:
  void Byte(BYTE value) { bytes.push_back(value); }
  // Low byte first, whatever the machine's own order; Dword builds on this, so 0x50020007 becomes
  // 07 00 02 50.
  void Word(WORD value) {
    Byte(LOBYTE(value));
    Byte(HIBYTE(value));
  }
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void String(const char* text) {
    if (text != nullptr) bytes.insert(bytes.end(), text, text + std::strlen(text));
    Byte(0);
  }
  std::vector<BYTE> bytes;
};

}  // namespace

std::vector<BYTE> BuildDialogTemplate(const DialogSpec& dialog) {
  Writer w;
  w.Dword(dialog.style);
  // The count has one byte, so a dialog can hold at most 255 controls.
  w.Byte(static_cast<BYTE>(dialog.controls.size()));
  w.Word(static_cast<WORD>(dialog.x));
  w.Word(static_cast<WORD>(dialog.y));
  w.Word(static_cast<WORD>(dialog.cx));
  w.Word(static_cast<WORD>(dialog.cy));
  w.String("");  // no menu
  w.String("");  // the platform's dialog class
  w.String(dialog.caption);
  // Without the style bit these fields must be absent, or a reader would take them for the first
  // control.
  if ((dialog.style & DS_SETFONT) != 0) {
    w.Word(dialog.pointSize);
    w.String(dialog.faceName);
  }
  for (const ControlSpec& c : dialog.controls) {
    w.Word(static_cast<WORD>(c.x));
    w.Word(static_cast<WORD>(c.y));
    w.Word(static_cast<WORD>(c.cx));
    w.Word(static_cast<WORD>(c.cy));
    w.Word(static_cast<WORD>(c.id));
    w.Dword(c.style);
    w.Byte(c.classByte);
    w.String(c.text);
    w.Byte(0);  // no extra bytes
  }
  return w.bytes;
}

}  // namespace driver
