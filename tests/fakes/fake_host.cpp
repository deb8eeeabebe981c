/*
 * Offers the driver two modules whose exports are the plain functions below. Each function logs
 * its call in the living FakeHost and then answers with a fixed value, a field of that object, a
 * hook or a small calculation. The exports carry no object pointer, so they reach the object
 * through gCurrent, which the constructor sets and the destructor clears. A FakeHost must
 * therefore exist before the driver resolves its imports and for as long as it may call them.
 */
#include "tests/fakes/fake_host.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/abi.h"
#include "host/modules/number_parsing.h"
#include "win16/gdi.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"

namespace fakes {
namespace {

// Points to the one living FakeHost without owning it.
FakeHost* gCurrent = nullptr;

void Log(std::string name, std::vector<std::int64_t> args, std::vector<std::string> texts = {}) {
  FakeHost::Current().calls.push_back(HostCall{std::move(name), std::move(args), std::move(texts)});
}

// A string cannot be built from a null pointer; the marker also lets a test tell null from an
// empty text in the log.
std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }

// Pixels along an extent of v tenths of a millimetre, as the scanner counts them.
INT16 ToPixels(INT16 tenths, INT16 resolution, INT16 scale) {
  // 254 tenths of a millimetre are an inch, or 720 units. The scale is in percent, so the divisor
  // is 720 * 100: 2159 tenths give 6120 units and, at resolution 100 and scale 100, 850 pixels.
  const long units = MulDiv(tenths, 720, 254);
  return static_cast<INT16>(units * resolution * scale / 72000);
}

// Starts from the host's own fields and replaces each value only if the page window's parameters
// lead to a readable word, so a far address that does not resolve leaves the fallback in place.
void CurrentResolutionAndScale(INT16& resolution, INT16& scale) {
  FakeHost& host = FakeHost::Current();
  resolution = host.resolutionForPixels;
  scale = host.scaleForPixels;
  if (host.pageWindowParams == 0) return;
  const BYTE* params = static_cast<const BYTE*>(win16::ResolveFarAddress(host.pageWindowParams, 48));
  if (params == nullptr) return;
  // The parameter block holds far addresses of the two words, not the words themselves. They are
  // followed anew on each call, so a value changed after the page window was created counts at
  // once.
  FARADDR resolutionAddress, scaleAddress;
  std::memcpy(&resolutionAddress, params + 20, 4);
  std::memcpy(&scaleAddress, params + 24, 4);
  if (const auto* r = win16::ResolveFar<INT16>(resolutionAddress)) resolution = *r;
  if (const auto* s = win16::ResolveFar<INT16>(scaleAddress)) scale = *s;
}

// TOVRASCA
INT16 HOSTSCAN(HWND dialog, FARADDR resultWord) {
  Log("HOSTSCAN", {dialog, resultWord});
  FakeHost& host = FakeHost::Current();
  // Without a hook the word at resultWord stays as it is; a test that needs it written sets
  // onScan.
  return host.onScan ? host.onScan(dialog, resultWord) : host.scanResult;
}
INT16 HOSTPRESCAN(HWND dialog) {
  Log("HOSTPRESCAN", {dialog});
  FakeHost& host = FakeHost::Current();
  return host.onPrescan ? host.onPrescan(dialog) : host.prescanResult;
}
INT16 HOSTUPDATEPAGE(HWND dialog) {
  Log("HOSTUPDATEPAGE", {dialog});
  return 0;
}
HWND HOSTCREATEPAGE(HWND dialog, FARADDR params) {
  Log("HOSTCREATEPAGE", {dialog, params});
  // Keeps the address, not a copy, so CurrentResolutionAndScale reads the block as it is at the
  // time of a conversion.
  FakeHost::Current().pageWindowParams = params;
  return FakeHost::Current().pageWindowHandle;
}
INT16 HOSTGETRECT(FARADDR rectangle) {
  Log("HOSTGETRECT", {rectangle});
  // Eight bytes are the four INT16 of a rectangle. An address that does not resolve is passed
  // over, and the result is 0 either way.
  if (auto* rect = static_cast<INT16*>(win16::ResolveFarAddress(rectangle, 8))) {
    std::memcpy(rect, FakeHost::Current().pageSelection.data(), 8);
  }
  return 0;
}
INT16 HOSTSETRECT(FARADDR rectangle) {
  Log("HOSTSETRECT", {rectangle});
  if (const auto* rect = static_cast<const INT16*>(win16::ResolveFarAddress(rectangle, 8))) {
    // The next HOSTGETRECT hands this selection back.
    std::memcpy(FakeHost::Current().pageSelection.data(), rect, 8);
  }
  return 0;
}
INT16 HOSTINITDRIVER(INT16 a, INT16 b) {
  Log("HOSTINITDRIVER", {a, b});
  return FakeHost::Current().initDriverResult;
}
INT16 HOSTRECTTOPIXELS(INT16* pixels, const INT16* rectangle) {
  Log("HOSTRECTTOPIXELS", {rectangle[0], rectangle[1], rectangle[2], rectangle[3]});
  FakeHost& host = FakeHost::Current();
  if (host.onRectToPixels) {
    host.onRectToPixels(pixels, rectangle);
    return 0;
  }
  INT16 resolution, scale;
  CurrentResolutionAndScale(resolution, scale);
  pixels[0] = ToPixels(rectangle[0], resolution, scale);
  pixels[1] = ToPixels(rectangle[1], resolution, scale);
  // The width is converted by itself and added to the left edge, so equal widths give equal pixel
  // counts wherever they lie. At resolution 100 and scale 100, 10 to 20 becomes 3 to 6, although
  // 20 converted alone would be 7.
  pixels[2] =
      static_cast<INT16>(pixels[0] + ToPixels(static_cast<INT16>(rectangle[2] - rectangle[0]), resolution, scale));
  pixels[3] =
      static_cast<INT16>(pixels[1] + ToPixels(static_cast<INT16>(rectangle[3] - rectangle[1]), resolution, scale));
  return 0;
}
INT16 HOSTWRITESETUP(const char* model, const char* text) {
  Log("HOSTWRITESETUP", {}, {Text(model), Text(text)});
  FakeHost::Current().storedSetups[Text(model)] = Text(text);
  return 1;
}
INT16 HOSTREADSETUP(const char* model, char* buffer, INT16 size) {
  Log("HOSTREADSETUP", {size}, {Text(model)});
  auto& store = FakeHost::Current().storedSetups;
  auto it = store.find(Text(model));
  // 0 means that nothing was read, and the buffer is left untouched.
  if (it == store.end() || size <= 0) return 0;
  // size includes the closing zero: with size 5 the text "ABCDEFG" comes back as "ABCD", still
  // with result 1.
  const std::size_t n = std::min<std::size_t>(it->second.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return 1;
}
INT16 HOSTEXITDRIVER() {
  Log("HOSTEXITDRIVER", {});
  return 0;
}
LRESULT HOSTDEFDLGPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Log("HOSTDEFDLGPROC", {dialog, message, wParam, lParam});
  FakeHost& host = FakeHost::Current();
  return host.onDefDlgProc ? host.onDefDlgProc(dialog, message, wParam, lParam) : 0;
}

// TOVRALIB
LONG HOSTSTRTOL(const char* text, char** end, INT16 base) {
  Log("HOSTSTRTOL", {base}, {Text(text)});
  errno = 0;
  long value = std::strtol(text, end, base);
  // Where long has 64 bits, strtol can return more than the 32-bit LONG holds; the limits keep the
  // cast from wrapping.
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<LONG>(value);
}
INT16 HOSTATOI(const char* text) {
  Log("HOSTATOI", {}, {Text(text)});
  // The host's own conversion, so that the dialogs see the numbers a real host gives them.
  return host::ParseInt16(text);
}
INT16 HOSTFITWINDOW(HWND dialog) {
  Log("HOSTFITWINDOW", {dialog});
  return 0;
}
INT16 HOSTDECORATEDLG(HWND dialog, HINSTANCE instance, INT16 kind) {
  Log("HOSTDECORATEDLG", {dialog, instance, kind});
  return 0;
}
INT16 HOSTRELEASEDLG(HWND dialog) {
  Log("HOSTRELEASEDLG", {dialog});
  return 0;
}
LONG HOSTBYTESPERLINE(LONG width, INT16 bits, INT16 zero) {
  Log("HOSTBYTESPERLINE", {width, bits, zero});
  FakeHost& host = FakeHost::Current();
  if (host.onBytesPerLine) return host.onBytesPerLine(width, bits, zero);
  // Rounds a row up to whole 32-bit units: 850 pixels of 1 bit are 881 / 32 = 27 units, or 108
  // bytes.
  return ((width * bits + 31) / 32) * 4;
}

std::vector<win16::ExportEntry> LibraryExports(std::string_view library) {
  std::vector<win16::ExportEntry> exports;
// Run over the driver's import list, this keeps the entries of one library. Names and ordinals
// thus come from the list the driver uses, and an import without a function of that name here does
// not compile.
#define FAKE_HOST_EXPORT(lib, name, ordinal, result, parameters, arguments) \
  if (library == #lib) exports.push_back({#name, ordinal, reinterpret_cast<FARPROC>(&name)});
  DRIVER_HOST_IMPORT_LIST(FAKE_HOST_EXPORT)
#undef FAKE_HOST_EXPORT
  return exports;
}

void Register(const char* name, std::vector<win16::ExportEntry> exports) {
  win16::ModuleImage image;
  image.name = name;
  image.exports = std::move(exports);
  win16::RegisterModuleImage(std::move(image));
}

}  // namespace

FakeHost::FakeHost() {
  // A second object would take over the calls meant for the first.
  assert(gCurrent == nullptr && "one FakeHost at a time");
  gCurrent = this;
  Register(driver::kHostScanLibrary, LibraryExports(driver::kHostScanLibrary));
  Register(driver::kHostUtilityLibrary, LibraryExports(driver::kHostUtilityLibrary));
}

FakeHost::~FakeHost() {
  // The modules go before the pointer is cleared, since their functions need a current FakeHost.
  win16::UnregisterModuleImage(driver::kHostScanLibrary);
  win16::UnregisterModuleImage(driver::kHostUtilityLibrary);
  gCurrent = nullptr;
}

FakeHost& FakeHost::Current() {
  assert(gCurrent != nullptr);
  return *gCurrent;
}

std::vector<std::string> FakeHost::CallNames() const {
  std::vector<std::string> names;
  for (const HostCall& call : calls) names.push_back(call.name);
  return names;
}

std::vector<HostCall> FakeHost::CallsOf(const std::string& name) const {
  std::vector<HostCall> matching;
  for (const HostCall& call : calls) {
    if (call.name == name) matching.push_back(call);
  }
  return matching;
}

void FakeHost::RegisterWithout(const char* module, WORD ordinal) {
  // Starts from the full list, not from what is registered now, so a second call for the same
  // module leaves out only its own ordinal. An ordinal that is not in the list removes nothing.
  auto exports = LibraryExports(module);
  std::erase_if(exports, [&](const win16::ExportEntry& e) { return e.ordinal == ordinal; });
  Register(module, std::move(exports));
}

}  // namespace fakes
