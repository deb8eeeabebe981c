/*
 * Stands in for a scanner driver module and delivers a computed pattern instead of scanned paper.
 * LoadFakeScanDriver points gState at the test's state, maps the line device and registers the
 * module. From then on FakeStart opens the device and fills the descriptor, FakeRead pulls lines
 * through _lread, which LineDevice::Read serves, and FakeExit closes the handle. State and handle
 * are globals because the exported functions get no context argument, so one state is active at a
 * time and must be set before the first call.
 */
#include "tests/fakes/fake_scan_driver.h"

#include <algorithm>
#include <cstring>

#include "driver/resources/driver_resources.h"
#include "host/session/geometry.h"
#include "host/session/host_records.h"
#include "win16/kernel/dos/device_backend.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/dos/dos_call.h"
#include "win16/kernel/dos/file_handles.h"
#include "win16/kernel/module.h"

namespace fakes {
namespace {

FakeScanDriver* gState = nullptr;
HFILE gLines = -1;

constexpr const char* kLineDevice = "_FAKELNS";

// Bytes of a row without padding. 1-bit rows round up, so 64 pixels take 8 bytes and 65 take 9.
std::size_t PackedBytes(const FakeScanDriver& s) {
  return s.bits == 1 ? std::size_t(s.width + 7) / 8 : std::size_t(s.width);
}

// The fake's scanner: each read is the next line, as a real driver reads its device, so the DOS
// layer sees whole, empty and failed reads exactly as it does under the real driver.
class LineDevice final : public win16::DeviceBackend {
 public:
  WORD Open(HFILE, BYTE) override { return win16::kDosOk; }
  WORD Close(HFILE) override { return win16::kDosOk; }
  WORD GetDeviceInformation(HFILE, WORD* information) override {
    *information = win16::kDeviceInfoCharacterDevice;
    return win16::kDosOk;
  }
  WORD SetDeviceInformation(HFILE, WORD) override { return win16::kDosOk; }
  long Read(HFILE, BYTE* line, std::size_t count) override {
    const FakeScanDriver& s = *gState;
    // Neither a failure nor silence advances nextLine, so a repeated read meets the same condition
    // again. The default -1 never matches, since FakeStart sets nextLine to 0.
    if (s.nextLine == s.failReadAtLine) return -1;
    if (s.silentFromLine >= 0 && s.nextLine >= s.silentFromLine) return 0;
    std::memset(line, 0, count);
    for (std::int64_t x = 0; x < s.width; ++x) {
      const int v = FakeScanDriver::Sample(s.bits, x, s.nextLine);
      if (s.bits == 8) {
        line[x] = BYTE(v);
      } else if (v) {
        // The leftmost pixel is the top bit: x = 10 sets 0x20 in byte 1. This relies on the row
        // having been cleared first.
        line[x >> 3] |= BYTE(0x80 >> (x & 7));
      }
    }
    return long(count);
  }
  long Write(HFILE, const BYTE*, std::size_t count) override { return long(count); }
};

HFILE OpenLineDevice() {
  win16::DosRegisters r{};
  r.ah = win16::kDosOpenFile;
  r.al = win16::kDosReadWrite;
  r.name = kLineDevice;
  DOS3Call(&r);
  return r.carry ? HFILE(-1) : HFILE(r.ax);
}

INT16 FakeStart(HWND, host::ScanImageDescriptor* d) {
  FakeScanDriver& s = *gState;
  ++s.startCalls;
  s.nextLine = 0;
  // A refused start leaves the descriptor untouched and opens no device.
  if (s.startResult != 1) return s.startResult;
  if (gLines < 0) gLines = OpenLineDevice();
  d->headerSize = 28;
  d->width = s.width;
  d->height = s.height;
  d->pixelBits = WORD(s.bits);
  d->bytesPerLine = DWORD(host::BytesPerLine(s.width, INT16(s.bits)));
  // Dots per inch to dots per metre in whole numbers: 100 gives 1000000 / 254 = 3937.
  d->xDotsPerMetre = d->yDotsPerMetre = LONG(s.resolution * 10000 / 254);
  return 1;
}

INT16 FakeRead(BYTE* lines, INT16 count) {
  FakeScanDriver& s = *gState;
  ++s.readCalls;
  s.largestRead = std::max<int>(s.largestRead, count);
  if (s.onRead) s.onRead();
  const std::size_t stride = std::size_t(host::BytesPerLine(s.width, INT16(s.bits)));
  for (int i = 0; i < count; ++i, ++s.nextLine) {
    BYTE* line = lines + std::size_t(i) * stride;
    // Goes before the read, so a delivered row overwrites the start and 0x55 remains only in bytes
    // past the packed row.
    if (s.deviceLineBytes > 0) std::memset(line, 0x55, s.deviceLineBytes);
    const UINT n = _lread(gLines, line, UINT(PackedBytes(s)));
    if (n == kFileError) return -1;
    if (n == 0) return count;  // the scanner has no more: the rest of the band stays as it was
  }
  return count;
}

INT16 FakeExit() {
  ++gState->exitCalls;
  if (gLines >= 0) _lclose(gLines);
  // Marks the device closed, so that the next FakeStart opens it again.
  gLines = -1;
  return 0;
}

char* FakeSaveConfig(char* buffer, INT16 keepCurrent, INT16 source) {
  gState->saveCalls.emplace_back(keepCurrent, source);
  // Copies the terminator too: the default 64 characters need 65 bytes of buffer.
  std::memcpy(buffer, gState->configToSave.c_str(), gState->configToSave.size() + 1);
  return buffer;
}

char* FakeRestoreConfig(char* text) {
  // Stops at 64 characters, so a text of that length needs no terminator.
  gState->restored.emplace_back(text, strnlen(text, 64));
  return text;
}

}  // namespace

// Gray ramps wrap at 256: x = 10, y = 50 gives 280 & 0xFF = 24. Line art alternates in runs of
// three pixels and flips on the next line, so a shifted or lost line shows up.
int FakeScanDriver::Sample(int bits, std::int64_t x, std::int64_t y) {
  if (bits == 8) return int((x * 3 + y * 5) & 0xFF);
  return int(((x / 3 + y) & 1));
}

HINSTANCE LoadFakeScanDriver(FakeScanDriver& state, bool driverResources) {
  gState = &state;
  gLines = -1;
  win16::MapDeviceToBackend(kLineDevice, std::make_shared<LineDevice>());
  win16::ModuleImage image;
  image.name = "DRIVER";
  image.exports = {
      {"SCANNERSTART", 31, reinterpret_cast<FARPROC>(&FakeStart)},
      {"SCANNERREAD", 32, reinterpret_cast<FARPROC>(&FakeRead)},
      {"SCANNEREXIT", 36, reinterpret_cast<FARPROC>(&FakeExit)},
      {"SCANNERRESTORECONFIG", 40, reinterpret_cast<FARPROC>(&FakeRestoreConfig)},
      {"SCANNERSAVECONFIG", 41, reinterpret_cast<FARPROC>(&FakeSaveConfig)},
  };
  if (driverResources) {
    image.resources = driver::DriverResources();
    image.strings = driver::DriverStringTable();
  }
  win16::RegisterModuleImage(std::move(image));
  return LoadLibrary("DRIVER");
}

}  // namespace fakes
