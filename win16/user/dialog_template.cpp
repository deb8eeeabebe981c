/*
 * Decodes the bytes of a dialog template in one pass from front to back. ParseDialogTemplate reads
 * the header and then has ReadItem read each item, both through one Reader whose position is the
 * only shared state. Fields must therefore be read in exactly their stored order, as one read too
 * many or too few shifts all that follow. The first failed read makes the whole result empty, so
 * callers never get half a template.
 */
#include "win16/user/dialog_template.h"

#include "win16/messages.h"

namespace win16 {
namespace {

// A cursor over borrowed bytes, which must outlive it. Each read checks the bytes left before it
// touches them and returns false when they run out.
class Reader {
 public:
  explicit Reader(std::span<const BYTE> bytes) : bytes_(bytes) {}

  bool Byte(BYTE& out) {
    if (at_ + 1 > bytes_.size()) return false;
    out = bytes_[at_++];
    return true;
  }
  bool Word(WORD& out) {
    if (at_ + 2 > bytes_.size()) return false;
    // The low byte comes first: 0x34 0x12 reads as 0x1234. Joining single bytes also works at odd
    // positions.
    out = static_cast<WORD>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return true;
  }
  bool Int(INT16& out) {
    WORD w;
    if (!Word(w)) return false;
    out = static_cast<INT16>(w);
    return true;
  }
  bool Dword(DWORD& out) {
    WORD low, high;
    if (!Word(low) || !Word(high)) return false;
    out = MAKELONG(low, high);
    return true;
  }
  bool String(std::string& out) {
    out.clear();
    for (;;) {
      BYTE c;
      if (!Byte(c)) return false;
      if (c == 0) return true;
      out.push_back(static_cast<char>(c));
    }
  }
  // A string, or 0xFF and an ordinal, which is kept as "#<number>".
  bool NameOrOrdinal(std::string& out) {
    // The bytes 0xFF 0x05 0x00 give "#5".
    if (at_ < bytes_.size() && bytes_[at_] == 0xFF) {
      ++at_;
      WORD ordinal;
      if (!Word(ordinal)) return false;
      out = "#" + std::to_string(ordinal);
      return true;
    }
    return String(out);
  }
  bool Bytes(std::size_t count, std::vector<BYTE>& out) {
    if (at_ + count > bytes_.size()) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + count));
    at_ += count;
    return true;
  }
  bool Peek(BYTE& out) const {
    if (at_ >= bytes_.size()) return false;
    out = bytes_[at_];
    return true;
  }

 private:
  std::span<const BYTE> bytes_;
  std::size_t at_ = 0;
};

bool ReadItem(Reader& r, DialogItemTemplate& item) {
  if (!r.Int(item.x) || !r.Int(item.y) || !r.Int(item.cx) || !r.Int(item.cy) || !r.Word(item.id) ||
      !r.Dword(item.style)) {
    return false;
  }
  BYTE first;
  // Only looks at the byte, because in a class given by name it is already the first character.
  if (!r.Peek(first)) return false;
  if ((first & 0x80) != 0) {
    r.Byte(item.classByte);
    item.className = ClassNameOfByte(item.classByte);
    // A byte with the high bit set that names no known class fails the whole template.
    if (item.className.empty()) return false;
  } else if (!r.String(item.className)) {
    return false;
  }
  BYTE extraCount;
  return r.NameOrOrdinal(item.text) && r.Byte(extraCount) && r.Bytes(extraCount, item.extra);
}

}  // namespace

std::string ClassNameOfByte(BYTE classByte) {
  switch (classByte) {
    case kClassButton:
      return "Button";
    case kClassEdit:
      return "Edit";
    case kClassStatic:
      return "Static";
    case kClassListBox:
      return "ListBox";
    case kClassScrollBar:
      return "ScrollBar";
    case kClassComboBox:
      return "ComboBox";
    default:
      return "";
  }
}

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const BYTE> bytes) {
  Reader r(bytes);
  DialogTemplate t;
  BYTE count;
  // The || chain runs from left to right and stops at the first failure, which keeps the reads in
  // stored order.
  if (!r.Dword(t.style) || !r.Byte(count) || !r.Int(t.x) || !r.Int(t.y) || !r.Int(t.cx) || !r.Int(t.cy) ||
      !r.NameOrOrdinal(t.menu) || !r.String(t.className) || !r.String(t.caption)) {
    return std::nullopt;
  }
  // These two fields are present only with DS_SETFONT; reading them without it would eat into the
  // first item.
  if ((t.style & DS_SETFONT) != 0 && (!r.Word(t.pointSize) || !r.String(t.faceName))) return std::nullopt;
  t.items.resize(count);
  for (DialogItemTemplate& item : t.items) {
    if (!ReadItem(r, item)) return std::nullopt;
  }
  return t;
}

}  // namespace win16
