#include "tests/fakes/fake_host.h"

#include <cassert>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/number_parsing.h"
#include "win16/gdi.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"

namespace fakes {
namespace {

FakeHost* gCurrent = nullptr;

void Log(std::string name, std::vector<std::int64_t> args, std::vector<std::string> texts = {}) {
  FakeHost::Current().calls.push_back(HostCall{std::move(name), std::move(args), std::move(texts)});
}

std::string Text(const char* text) { return text ? std::string(text) : std::string("(null)"); }

// Pixels along an extent of v tenths of a millimetre, as the scanner counts them.
INT16 ToPixels(INT16 tenths, INT16 resolution, INT16 scale) {
  const long units = MulDiv(tenths, 720, 254);
  return static_cast<INT16>(units * resolution * scale / 72000);
}

void CurrentResolutionAndScale(INT16& resolution, INT16& scale) {
  FakeHost& host = FakeHost::Current();
  resolution = host.resolutionForPixels;
  scale = host.scaleForPixels;
  if (host.pageWindowParams == 0) return;
  const BYTE* params = static_cast<const BYTE*>(win16::ResolveFarAddress(host.pageWindowParams, 48));
  if (params == nullptr) return;
  FARADDR resolutionAddress, scaleAddress;
  std::memcpy(&resolutionAddress, params + 20, 4);
  std::memcpy(&scaleAddress, params + 24, 4);
  if (const auto* r = win16::ResolveFar<INT16>(resolutionAddress)) resolution = *r;
  if (const auto* s = win16::ResolveFar<INT16>(scaleAddress)) scale = *s;
}

// TOVRASCA
INT16 HostScan(HWND dialog, FARADDR resultWord) {
  Log("HOSTSCAN", {dialog, resultWord});
  FakeHost& host = FakeHost::Current();
  return host.onScan ? host.onScan(dialog, resultWord) : host.scanResult;
}
INT16 HostPrescan(HWND dialog) {
  Log("HOSTPRESCAN", {dialog});
  FakeHost& host = FakeHost::Current();
  return host.onPrescan ? host.onPrescan(dialog) : host.prescanResult;
}
INT16 HostUpdatePage(HWND dialog) {
  Log("HOSTUPDATEPAGE", {dialog});
  return 0;
}
HWND HostCreatePage(HWND dialog, FARADDR params) {
  Log("HOSTCREATEPAGE", {dialog, params});
  FakeHost::Current().pageWindowParams = params;
  return FakeHost::Current().pageWindowHandle;
}
INT16 HostGetRect(FARADDR rectangle) {
  Log("HOSTGETRECT", {rectangle});
  if (auto* rect = static_cast<INT16*>(win16::ResolveFarAddress(rectangle, 8))) {
    std::memcpy(rect, FakeHost::Current().pageSelection.data(), 8);
  }
  return 0;
}
INT16 HostSetRect(FARADDR rectangle) {
  Log("HOSTSETRECT", {rectangle});
  if (const auto* rect = static_cast<const INT16*>(win16::ResolveFarAddress(rectangle, 8))) {
    std::memcpy(FakeHost::Current().pageSelection.data(), rect, 8);
  }
  return 0;
}
INT16 HostInitDriver(INT16 a, INT16 b) {
  Log("HOSTINITDRIVER", {a, b});
  return FakeHost::Current().initDriverResult;
}
INT16 HostRectToPixels(INT16* pixels, const INT16* rectangle) {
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
  pixels[2] =
      static_cast<INT16>(pixels[0] + ToPixels(static_cast<INT16>(rectangle[2] - rectangle[0]), resolution, scale));
  pixels[3] =
      static_cast<INT16>(pixels[1] + ToPixels(static_cast<INT16>(rectangle[3] - rectangle[1]), resolution, scale));
  return 0;
}
INT16 HostWriteSetup(const char* model, const char* text) {
  Log("HOSTWRITESETUP", {}, {Text(model), Text(text)});
  FakeHost::Current().storedSetups[Text(model)] = Text(text);
  return 1;
}
INT16 HostReadSetup(const char* model, char* buffer, INT16 size) {
  Log("HOSTREADSETUP", {size}, {Text(model)});
  auto& store = FakeHost::Current().storedSetups;
  auto it = store.find(Text(model));
  if (it == store.end() || size <= 0) return 0;
  const std::size_t n = std::min<std::size_t>(it->second.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, it->second.data(), n);
  buffer[n] = '\0';
  return 1;
}
INT16 HostExitDriver() {
  Log("HOSTEXITDRIVER", {});
  return 0;
}
LRESULT HostDefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  Log("HOSTDEFDLGPROC", {dialog, message, wParam, lParam});
  FakeHost& host = FakeHost::Current();
  return host.onDefDlgProc ? host.onDefDlgProc(dialog, message, wParam, lParam) : 0;
}

// TOVRALIB
LONG HostStrToL(const char* text, char** end, INT16 base) {
  Log("HOSTSTRTOL", {base}, {Text(text)});
  errno = 0;
  long value = std::strtol(text, end, base);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<LONG>(value);
}
INT16 HostAtoI(const char* text) {
  Log("HOSTATOI", {}, {Text(text)});
  // The host's own conversion, so that the dialogs see the numbers a real host gives them.
  return host::ParseInt16(text);
}
INT16 HostFitWindow(HWND dialog) {
  Log("HOSTFITWINDOW", {dialog});
  return 0;
}
INT16 HostDecorateDlg(HWND dialog, HINSTANCE instance, INT16 kind) {
  Log("HOSTDECORATEDLG", {dialog, instance, kind});
  return 0;
}
INT16 HostReleaseDlg(HWND dialog) {
  Log("HOSTRELEASEDLG", {dialog});
  return 0;
}
LONG HostBytesPerLine(LONG width, INT16 bits, INT16 zero) {
  Log("HOSTBYTESPERLINE", {width, bits, zero});
  FakeHost& host = FakeHost::Current();
  if (host.onBytesPerLine) return host.onBytesPerLine(width, bits, zero);
  return ((width * bits + 31) / 32) * 4;
}

template <class Proc>
FARPROC Entry(Proc proc) {
  return reinterpret_cast<FARPROC>(proc);
}

std::vector<win16::ExportEntry> ScanLibraryExports() {
  return {
      {"HOSTSCAN", 10, Entry(&HostScan)},
      {"HOSTPRESCAN", 11, Entry(&HostPrescan)},
      {"HOSTUPDATEPAGE", 12, Entry(&HostUpdatePage)},
      {"HOSTCREATEPAGE", 20, Entry(&HostCreatePage)},
      {"HOSTGETRECT", 21, Entry(&HostGetRect)},
      {"HOSTSETRECT", 22, Entry(&HostSetRect)},
      {"HOSTINITDRIVER", 26, Entry(&HostInitDriver)},
      {"HOSTRECTTOPIXELS", 30, Entry(&HostRectToPixels)},
      {"HOSTWRITESETUP", 32, Entry(&HostWriteSetup)},
      {"HOSTREADSETUP", 33, Entry(&HostReadSetup)},
      {"HOSTEXITDRIVER", 34, Entry(&HostExitDriver)},
      {"HOSTDEFDLGPROC", 40, Entry(&HostDefDlgProc)},
  };
}

std::vector<win16::ExportEntry> UtilityLibraryExports() {
  return {
      {"HOSTSTRTOL", 30, Entry(&HostStrToL)},          {"HOSTATOI", 31, Entry(&HostAtoI)},
      {"HOSTFITWINDOW", 62, Entry(&HostFitWindow)},    {"HOSTDECORATEDLG", 152, Entry(&HostDecorateDlg)},
      {"HOSTRELEASEDLG", 153, Entry(&HostReleaseDlg)}, {"HOSTBYTESPERLINE", 213, Entry(&HostBytesPerLine)},
  };
}

void Register(const char* name, std::vector<win16::ExportEntry> exports) {
  win16::ModuleImage image;
  image.name = name;
  image.exports = std::move(exports);
  win16::RegisterModuleImage(std::move(image));
}

}  // namespace

FakeHost::FakeHost() {
  assert(gCurrent == nullptr && "one FakeHost at a time");
  gCurrent = this;
  Register("TOVRASCA", ScanLibraryExports());
  Register("TOVRALIB", UtilityLibraryExports());
}

FakeHost::~FakeHost() {
  win16::UnregisterModuleImage("TOVRASCA");
  win16::UnregisterModuleImage("TOVRALIB");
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
  auto exports = std::string(module) == "TOVRASCA" ? ScanLibraryExports() : UtilityLibraryExports();
  std::erase_if(exports, [&](const win16::ExportEntry& e) { return e.ordinal == ordinal; });
  Register(module, std::move(exports));
}

}  // namespace fakes
