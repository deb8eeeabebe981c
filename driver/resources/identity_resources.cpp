/*
 * Builds two fixed binary records at run time, the identity and the vendor resource, field by
 * field at given byte offsets. Filler clears the array before it writes into it, so each gap
 * between fields is zero.
 */
#include "driver/resources/identity_resources.h"

#include <cstring>

namespace driver {
namespace {

template <std::size_t N>
class Filler {
 public:
  // Clearing comes first because the arrays below are declared without initial values. Only a
  // reference is held, so the array has to outlive the Filler.
  explicit Filler(std::array<BYTE, N>& bytes) : bytes_(bytes) { bytes_.fill(0); }
  void Word(std::size_t at, WORD value) {
    // Nothing checks the bounds: offset plus width must stay within N. The low byte goes first, so
    // 0x31415926 at 4 is stored as 26 59 41 31.
    bytes_[at] = LOBYTE(value);
    bytes_[at + 1] = HIBYTE(value);
  }
  void Dword(std::size_t at, DWORD value) {
    Word(at, LOWORD(value));
    Word(at + 2, HIWORD(value));
  }
  // The field is NUL-padded already; the text must leave room for its NUL.
  void Text(std::size_t at, std::size_t field, const char* text) {
    const std::size_t length = std::strlen(text);
    // A text as long as its field or longer is skipped whole, and the field stays zero.
    if (length < field) std::memcpy(bytes_.data() + at, text, length);
  }

 private:
  std::array<BYTE, N>& bytes_;
};

}  // namespace

std::array<BYTE, kIdentityResourceSize> IdentityResourceBytes() {
  std::array<BYTE, kIdentityResourceSize> bytes;
  Filler f(bytes);
  // A field of 5 lets the four letters pass the length test; the fifth byte, at offset 4, is then
  // taken by the next value.
  f.Text(0, 5, "TOVR");    // 0: magic, no NUL of its own
  f.Dword(4, 0x31415926);  // 4
  constexpr WORD kWords8[] = {0, 1, 4, 0};
  for (std::size_t i = 0; i < 4; ++i) f.Word(8 + 2 * i, kWords8[i]);  // 8
  f.Dword(16, 0x00010000);                                            // 16: number1
  f.Dword(20, 3);                                                     // 20: number2
  f.Dword(24, 0x28CE4811);                                            // 24: number3
  f.Dword(28, 1);                                                     // 28: number5
  f.Dword(32, 1);                                                     // 32: number6
  f.Dword(36, 1);                                                     // 36: number4
  constexpr WORD kWords40[] = {0, 3, 3, 0, 0, 3, 0, 0};
  for (std::size_t i = 0; i < 8; ++i) f.Word(40 + 2 * i, kWords40[i]);  // 40
  f.Text(56, 64, "DODE DOZ300U Scanner Driver");                        // 56: description
  // The last field ends at 120 + 24 = 144, so the record needs at least that size.
  f.Text(120, 24, "1.00.003");                                          // 120: version
  return bytes;
}

std::array<BYTE, kVendorResourceSize> VendorResourceBytes() {
  std::array<BYTE, kVendorResourceSize> bytes;
  Filler f(bytes);
  f.Text(0, 5, "TOVR");    // 0: magic
  f.Dword(4, 0x1ACE7E0A);  // 4
  f.Dword(8, 0);           // 8: bytes 00 00 00 00
  f.Dword(12, 3);          // 12: bytes 03 00 00 00
  f.Text(16, 44, "DODE");  // 16: NUL-padded up to offset 59
  f.Dword(60, 3477);       // 60: 95 0D 00 00
  return bytes;
}

}  // namespace driver
