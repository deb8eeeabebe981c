// The binary interface of the DRIVER module: its entry points with their ordinals, the host
// operations it imports, and the records that cross between the module and its host. Hosts, tools
// and their tests include this header and nothing else of the driver; they reach the module only
// through LoadLibrary and GetProcAddress, as a host of the 16-bit module would.
#pragma once

#include <cstddef>

#include "driver/resources/resource_ids.h"
#include "win16/types.h"

#define DRIVER_EXPORT __attribute__((visibility("default")))

namespace driver {

inline constexpr const char* kModuleName = "DRIVER";

// ---------------------------------------------------------------------------------------------
// Records

constexpr WORD kSettingsSignature = 0x3000;
constexpr WORD kSettingsRevision = 100;

// The scan settings: exactly the 32 bytes that the 64-digit configuration string carries, each
// word low byte first.
struct ScanSettings {
  WORD signature;        // 0: kSettingsSignature
  WORD revision;         // 2: kSettingsRevision
  INT16 pageIndex;       // 4
  INT16 bitsPerPixel;    // 6: 1 or 8
  INT16 mode;            // 8: 0 line art, 1-4 halftones, 5 gray
  INT16 scale;           // 10: percent
  INT16 resolution;      // 12: dots per inch
  INT16 brightness;      // 14
  INT16 contrast;        // 16
  INT16 autoBackground;  // 18
  INT16 inverse;         // 20
  INT16 mirror;          // 22
  INT16 left;            // 24: tenths of a millimetre, as are the three below
  INT16 top;             // 26
  INT16 right;           // 28
  INT16 bottom;          // 30

  friend bool operator==(const ScanSettings&, const ScanSettings&) = default;
};

#pragma pack(push, 1)
// Filled by SCANNERSTART and SCANNERGETINFO; the host owns it.
struct ScanImageDescriptor {
  DWORD headerSize;        // 0
  LONG width;              // 4
  DWORD bytesPerLine;      // 8
  LONG height;             // 12
  WORD pixelBits;          // 16
  WORD toneKind;           // 18
  LONG xDotsPerMetre;      // 20
  LONG yDotsPerMetre;      // 24
  WORD imageKind;          // 28
  BYTE reserved30[6];      // 30, never written
  WORD reserved36;         // 36
  WORD reserved38;         // 38
  WORD reserved40;         // 40
  WORD dotsPerCentimetre;  // 42
};

// Filled by SCANNERGETCAPS.
struct ScannerCaps {
  BYTE hostOwned[4];    // 0, never written
  WORD descriptorSize;  // 4
  WORD value6;          // 6
  WORD value8;          // 8
};

struct PageSizeEntry {
  char name[10];  // 0, NUL-padded
  WORD width;     // 10, tenths of a millimetre
  WORD height;    // 12
};

// What the settings dialog hands HOSTCREATEPAGE. The far addresses point into the driver's data
// segment, so the page window edits the driver's settings in place.
struct PageWindowParams {
  WORD pageWidth;         // 0: 2159, tenths of a millimetre
  WORD word2;             // 2: 0
  WORD pageHeight;        // 4: 3556
  WORD word6;             // 6: 2896
  DWORD dword8;           // 8: 10000
  DWORD dword12;          // 12: 10000
  FARADDR rectangle;      // 16: `left` of the current settings; top, right, bottom follow
  FARADDR resolution;     // 20
  FARADDR scale;          // 24
  FARADDR bitsPerPixel;   // 28
  FARADDR pageIndex;      // 32
  WORD word36;            // 36: 0
  WORD word38;            // 38: 16
  WORD word40;            // 40: 0
  WORD pageSizeCount;     // 42: 3
  FARADDR pageSizeTable;  // 44: PageSizeEntry[pageSizeCount]
};

// The initialisation parameter of the hardware information dialog.
struct SetupRequest {
  char modelName[16];  // 0, NUL-terminated, empty when the host names no model
  WORD showDialog;     // 16
};
#pragma pack(pop)

static_assert(sizeof(ScanSettings) == 32);
static_assert(offsetof(ScanSettings, signature) == 0);
static_assert(offsetof(ScanSettings, revision) == 2);
static_assert(offsetof(ScanSettings, pageIndex) == 4);
static_assert(offsetof(ScanSettings, bitsPerPixel) == 6);
static_assert(offsetof(ScanSettings, mode) == 8);
static_assert(offsetof(ScanSettings, scale) == 10);
static_assert(offsetof(ScanSettings, resolution) == 12);
static_assert(offsetof(ScanSettings, brightness) == 14);
static_assert(offsetof(ScanSettings, contrast) == 16);
static_assert(offsetof(ScanSettings, autoBackground) == 18);
static_assert(offsetof(ScanSettings, inverse) == 20);
static_assert(offsetof(ScanSettings, mirror) == 22);
static_assert(offsetof(ScanSettings, left) == 24);
static_assert(offsetof(ScanSettings, top) == 26);
static_assert(offsetof(ScanSettings, right) == 28);
static_assert(offsetof(ScanSettings, bottom) == 30);

static_assert(sizeof(ScanImageDescriptor) == 44);
static_assert(offsetof(ScanImageDescriptor, headerSize) == 0);
static_assert(offsetof(ScanImageDescriptor, width) == 4);
static_assert(offsetof(ScanImageDescriptor, bytesPerLine) == 8);
static_assert(offsetof(ScanImageDescriptor, height) == 12);
static_assert(offsetof(ScanImageDescriptor, pixelBits) == 16);
static_assert(offsetof(ScanImageDescriptor, toneKind) == 18);
static_assert(offsetof(ScanImageDescriptor, xDotsPerMetre) == 20);
static_assert(offsetof(ScanImageDescriptor, yDotsPerMetre) == 24);
static_assert(offsetof(ScanImageDescriptor, imageKind) == 28);
static_assert(offsetof(ScanImageDescriptor, reserved30) == 30);
static_assert(offsetof(ScanImageDescriptor, reserved36) == 36);
static_assert(offsetof(ScanImageDescriptor, reserved38) == 38);
static_assert(offsetof(ScanImageDescriptor, reserved40) == 40);
static_assert(offsetof(ScanImageDescriptor, dotsPerCentimetre) == 42);

static_assert(sizeof(ScannerCaps) == 10);
static_assert(offsetof(ScannerCaps, descriptorSize) == 4);
static_assert(offsetof(ScannerCaps, value6) == 6);
static_assert(offsetof(ScannerCaps, value8) == 8);

static_assert(sizeof(PageSizeEntry) == 14);
static_assert(offsetof(PageSizeEntry, name) == 0);
static_assert(offsetof(PageSizeEntry, width) == 10);
static_assert(offsetof(PageSizeEntry, height) == 12);

static_assert(sizeof(PageWindowParams) == 48);
static_assert(offsetof(PageWindowParams, pageWidth) == 0);
static_assert(offsetof(PageWindowParams, word2) == 2);
static_assert(offsetof(PageWindowParams, pageHeight) == 4);
static_assert(offsetof(PageWindowParams, word6) == 6);
static_assert(offsetof(PageWindowParams, dword8) == 8);
static_assert(offsetof(PageWindowParams, dword12) == 12);
static_assert(offsetof(PageWindowParams, rectangle) == 16);
static_assert(offsetof(PageWindowParams, resolution) == 20);
static_assert(offsetof(PageWindowParams, scale) == 24);
static_assert(offsetof(PageWindowParams, bitsPerPixel) == 28);
static_assert(offsetof(PageWindowParams, pageIndex) == 32);
static_assert(offsetof(PageWindowParams, word36) == 36);
static_assert(offsetof(PageWindowParams, word38) == 38);
static_assert(offsetof(PageWindowParams, word40) == 40);
static_assert(offsetof(PageWindowParams, pageSizeCount) == 42);
static_assert(offsetof(PageWindowParams, pageSizeTable) == 44);

static_assert(sizeof(SetupRequest) == 18);
static_assert(offsetof(SetupRequest, modelName) == 0);
static_assert(offsetof(SetupRequest, showDialog) == 16);

// ---------------------------------------------------------------------------------------------
// Record texts: the configuration string (the 32 bytes of ScanSettings) and the setup text carry
// each byte as two upper-case hexadecimal digits, high digit first. Decoding rejects nothing: a
// character's value is its code minus 48, or minus 55 for the codes 65 to 127, so "0" to "9" and
// "A" to "F" are the digits and any other character still has a value ("a" is 42). Stored texts
// mean the settings this rule gives them, so the module, the host and the tools all read and write
// them with these functions and no other.

inline constexpr std::size_t kConfigurationDigits = 2 * sizeof(ScanSettings);

constexpr unsigned HexCharacterValue(char c) {
  const unsigned code = static_cast<unsigned char>(c);
  return (code < 65 || code >= 128) ? code - 48 : code - 55;
}

// 2 x count digits and a NUL: the destination takes 2 x count + 1 bytes.
inline void EncodeHex(const void* source, WORD count, char* destination) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  const auto* bytes = static_cast<const BYTE*>(source);
  for (WORD i = 0; i < count; ++i) {
    destination[2 * i] = kDigits[bytes[i] >> 4];
    destination[2 * i + 1] = kDigits[bytes[i] & 0xF];
  }
  destination[2 * count] = '\0';
}

// Reads exactly 2 x count characters, whatever they are; the caller guarantees that many.
inline void DecodeHex(const char* text, void* destination, WORD count) {
  auto* bytes = static_cast<BYTE*>(destination);
  for (WORD i = 0; i < count; ++i) {
    const unsigned high = HexCharacterValue(text[2 * i]);
    const unsigned low = HexCharacterValue(text[2 * i + 1]);
    bytes[i] = static_cast<BYTE>((16 * high + low) & 0xFF);
  }
}

// The record a configuration text stands for, as SCANNERRESTORECONFIG takes it: its first 64
// characters, and a text that ends early read as if NULs followed it (a pair of NULs is 0xD0).
// Nothing is validated; a wrong signature or revision is the reader's to judge.
inline ScanSettings DecodeConfigurationText(const char* text) {
  char digits[kConfigurationDigits] = {};
  for (std::size_t i = 0; i < kConfigurationDigits && text[i] != '\0'; ++i) digits[i] = text[i];
  ScanSettings settings{};
  DecodeHex(digits, &settings, sizeof settings);
  return settings;
}

}  // namespace driver

// ---------------------------------------------------------------------------------------------
// Entry points: X(name, ordinal, resident, result, parameters). Everything that lists the exports
// (prototypes, ordinals, the module's export table, the shared library's version script) is made
// from this one list.
#define DRIVER_EXPORT_LIST(X)                                                                                    \
  X(SCANNERINIT, 30, false, INT16, (INT16 hostValueA, INT16 hostValueB, char* nameBuffer, INT16 nameBufferSize)) \
  X(SCANNERSTART, 31, false, INT16, (HWND owner, driver::ScanImageDescriptor * info))                            \
  X(SCANNERREAD, 32, false, INT16, (BYTE * destination, INT16 lines))                                            \
  X(SCANNERNEXTPASS, 33, false, INT16, (INT16 ignored))                                                          \
  X(SCANNERNEXTPAGE, 34, false, INT16, ())                                                                       \
  X(SCANNERSTOP, 35, false, INT16, (INT16 ignored))                                                              \
  X(SCANNEREXIT, 36, false, INT16, ())                                                                           \
  X(SCANNERRESTORECONFIG, 40, false, char*, (char* text))                                                        \
  X(SCANNERSAVECONFIG, 41, false, char*, (char* buffer, INT16 keepCurrent, INT16 source))                        \
  X(SCANNERGETINFO, 50, false, INT16, (driver::ScanImageDescriptor * info))                                      \
  X(SCANNERGETCAPS, 51, false, INT16, (driver::ScannerCaps * caps))                                              \
  X(SCANNERGETALTWINMAX, 53, false, INT16, ())                                                                   \
  X(SCANNERSETTINGDLGPROC, 90, false, BOOL, (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam))           \
  X(SCANNERSETUPDLGPROC, 91, false, BOOL, (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam))             \
  X(MOREDLGPROC, 92, false, BOOL, (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam))                     \
  X(ABOUTDLGPROC, 93, false, BOOL, (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam))                    \
  X(WEP, 99, true, INT16, (INT16 reason))

extern "C" {
#define DRIVER_DECLARE_EXPORT(name, ordinal, resident, result, parameters) DRIVER_EXPORT result name parameters;
DRIVER_EXPORT_LIST(DRIVER_DECLARE_EXPORT)
#undef DRIVER_DECLARE_EXPORT
}

namespace driver::entry {

// For each entry point, its type, name and ordinal: `GetProcAddress(module, entry::SCANNERREAD::kName)`
// cast to `entry::SCANNERREAD::Proc`.
#define DRIVER_DECLARE_ENTRY(name, ordinal, resident, result, parameters) \
  struct name {                                                           \
    using Proc = result(*) parameters;                                    \
    static constexpr const char* kName = #name;                           \
    static constexpr WORD kOrdinal = ordinal;                             \
    static constexpr bool kResident = resident;                           \
  };
DRIVER_EXPORT_LIST(DRIVER_DECLARE_ENTRY)
#undef DRIVER_DECLARE_ENTRY

inline constexpr int kCount = 0
#define DRIVER_COUNT_ENTRY(name, ordinal, resident, result, parameters) +1
    DRIVER_EXPORT_LIST(DRIVER_COUNT_ENTRY)
#undef DRIVER_COUNT_ENTRY
    ;

}  // namespace driver::entry

// ---------------------------------------------------------------------------------------------
// Host operations the module imports by ordinal: X(library, name, ordinal, result, parameters,
// arguments). The driver's import table and its calls, the host's two module images and the test
// host are all made from this list.
#define DRIVER_HOST_IMPORT_LIST(X)                                                                                    \
  X(TOVRASCA, HOSTSCAN, 10, INT16, (HWND dialog, FARADDR resultWord), (dialog, resultWord))                           \
  X(TOVRASCA, HOSTPRESCAN, 11, INT16, (HWND dialog), (dialog))                                                        \
  X(TOVRASCA, HOSTUPDATEPAGE, 12, INT16, (HWND dialog), (dialog))                                                     \
  X(TOVRASCA, HOSTCREATEPAGE, 20, HWND, (HWND dialog, FARADDR pageWindowParams), (dialog, pageWindowParams))          \
  X(TOVRASCA, HOSTGETRECT, 21, INT16, (FARADDR rectangle), (rectangle))                                               \
  X(TOVRASCA, HOSTSETRECT, 22, INT16, (FARADDR rectangle), (rectangle))                                               \
  X(TOVRASCA, HOSTINITDRIVER, 26, INT16, (INT16 valueA, INT16 valueB), (valueA, valueB))                              \
  X(TOVRASCA, HOSTRECTTOPIXELS, 30, INT16, (INT16 * pixels, const INT16* rectangle), (pixels, rectangle))             \
  X(TOVRASCA, HOSTWRITESETUP, 32, INT16, (const char* modelName, const char* setupText), (modelName, setupText))      \
  X(TOVRASCA, HOSTREADSETUP, 33, INT16, (const char* modelName, char* buffer, INT16 size), (modelName, buffer, size)) \
  X(TOVRASCA, HOSTEXITDRIVER, 34, INT16, (), ())                                                                      \
  X(TOVRASCA, HOSTDEFDLGPROC, 40, LRESULT, (HWND dialog, UINT message, WPARAM wParam, LPARAM lParam),                 \
    (dialog, message, wParam, lParam))                                                                                \
  X(TOVRALIB, HOSTSTRTOL, 30, LONG, (const char* text, char** end, INT16 base), (text, end, base))                    \
  X(TOVRALIB, HOSTATOI, 31, INT16, (const char* text), (text))                                                        \
  X(TOVRALIB, HOSTFITWINDOW, 62, INT16, (HWND dialog), (dialog))                                                      \
  X(TOVRALIB, HOSTDECORATEDLG, 152, INT16, (HWND dialog, HINSTANCE instance, INT16 kind), (dialog, instance, kind))   \
  X(TOVRALIB, HOSTRELEASEDLG, 153, INT16, (HWND dialog), (dialog))                                                    \
  X(TOVRALIB, HOSTBYTESPERLINE, 213, LONG, (LONG width, INT16 bitsPerPixel, INT16 zero), (width, bitsPerPixel, zero))

namespace driver {

inline constexpr const char* kHostScanLibrary = "TOVRASCA";
inline constexpr const char* kHostUtilityLibrary = "TOVRALIB";

}  // namespace driver
