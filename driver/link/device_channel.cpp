/*
 * Opens the scanner as a DOS character device, switches it to raw mode, and moves bytes over the
 * resulting handle. The handle enters the shared channel state only after all three DOS calls
 * succeed, so a failure at any step leaves 0 there. Reads and writes take the handle from that
 * state and return -1 while it is 0.
 */
#include "driver/link/device_channel.h"

#include "driver/data_segment.h"
#include "win16/kernel/dos/dos_call.h"
#include "win16/kernel/dos/file_handles.h"

namespace driver {
namespace {

using win16::kDosCloseFile;
using win16::kDosDeviceControl;
using win16::kDosGetDeviceInformation;
using win16::kDosOpenFile;
using win16::kDosReadWrite;
using win16::kDosSetDeviceInformation;
constexpr WORD kCharacterDevice = win16::kDeviceInfoCharacterDevice;
constexpr WORD kRawMode = win16::kDeviceInfoRaw;

// Releases a handle not yet stored in the channel, which CloseScannerDevice could not reach.
void CloseNewHandle(WORD handle) {
  win16::DosRegisters r{};
  r.ah = kDosCloseFile;
  r.bx = handle;
  DOS3Call(&r);  // the open has failed already; what the close says changes nothing
}

}  // namespace

INT16 OpenScannerDevice(const char* name) {
  DeviceChannel& channel = State().channel;
  // An open channel is trusted as it is: a handle that went bad shows up as a failed transfer.
  if (channel.handle != 0) return static_cast<INT16>(channel.handle);

  win16::DosRegisters r{};
  r.ah = kDosOpenFile;
  r.al = kDosReadWrite;
  r.name = name;
  DOS3Call(&r);
  if (r.carry) {
    channel.handle = 0;
    return -1;
  }
  const WORD handle = r.ax;

  r = {};
  r.ah = kDosDeviceControl;
  r.al = kDosGetDeviceInformation;
  r.bx = handle;
  DOS3Call(&r);
  // A disk file of that name is not the scanner.
  if (r.carry || (r.dx & kCharacterDevice) == 0) {
    CloseNewHandle(handle);
    channel.handle = 0;
    return -1;
  }
  // DOS requires a zero high byte when setting device information, so only the low byte goes back:
  // 0x80D3 becomes 0x00F3. Without raw mode, DOS would act on control characters such as Ctrl-Z
  // within binary data.
  const WORD information = static_cast<WORD>((r.dx & 0x00FF) | kRawMode);

  r = {};
  r.ah = kDosDeviceControl;
  r.al = kDosSetDeviceInformation;
  r.bx = handle;
  r.dx = information;
  DOS3Call(&r);
  if (r.carry) {
    CloseNewHandle(handle);
    channel.handle = 0;
    return -1;
  }
  channel.handle = handle;
  return static_cast<INT16>(handle);
}

void CloseScannerDevice() {
  DeviceChannel& channel = State().channel;
  if (channel.handle == 0) return;
  _lclose(static_cast<HFILE>(channel.handle));
  channel.handle = 0;
}

INT16 WriteScannerDevice(const void* bytes, INT16 count) {
  const WORD handle = State().channel.handle;
  // A negative count would become a huge UINT in the cast below.
  if (handle == 0 || count < 0) return -1;
  const UINT written = _lwrite(static_cast<HFILE>(handle), bytes, static_cast<UINT>(count));
  return written == kFileError ? INT16{-1} : static_cast<INT16>(written);
}

INT16 ReadScannerDevice(void* buffer, INT16 count) {
  const WORD handle = State().channel.handle;
  if (handle == 0 || count < 0) return -1;
  const UINT read = _lread(static_cast<HFILE>(handle), buffer, static_cast<UINT>(count));
  // Short counts pass through unchanged, so callers must compare the result with what they asked
  // for, as ReadReply does.
  return read == kFileError ? INT16{-1} : static_cast<INT16>(read);
}

}  // namespace driver
