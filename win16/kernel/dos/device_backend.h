// What stands behind a DOS device name: a backend that the DOS layer opens, asks for its device
// information and reads and writes through. The DOS layer owns the handle table and checks every
// handle before a backend sees it, so a backend only ever gets handles that it opened itself.
#pragma once

#include <cstddef>
#include <string>

#include "win16/kernel/dos/dos_call.h"
#include "win16/types.h"

namespace win16 {

// DOS error codes, as AX carries them when the carry flag is set.
enum DosError : WORD {
  kDosOk = 0,
  kDosInvalidFunction = 0x01,
  kDosFileNotFound = 0x02,
  kDosTooManyOpenFiles = 0x04,
  kDosAccessDenied = 0x05,
  kDosInvalidHandle = 0x06,
  kDosInvalidAccess = 0x0C,
  kDosGeneralFailure = 0x1F,
};

class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;

  // Opens the device under `handle`, the handle DOS will hand out; `accessMode` is AL of 3Dh.
  // Returns kDosOk or the DOS error that 3Dh reports.
  virtual WORD Open(HFILE handle, BYTE accessMode) = 0;
  virtual WORD Close(HFILE handle) = 0;
  virtual WORD GetDeviceInformation(HFILE handle, WORD* information) = 0;
  virtual WORD SetDeviceInformation(HFILE handle, WORD information) = 0;
  // Waits until `count` bytes arrived, the device stays silent for the read timeout, or an error:
  // returns the bytes read (fewer when the device fell silent) or -1 on error.
  virtual long Read(HFILE handle, BYTE* buffer, std::size_t count) = 0;
  // Writes all `count` bytes and returns count, or -1.
  virtual long Write(HFILE handle, const BYTE* bytes, std::size_t count) = 0;

  // Why the last open gave no usable device ("PATH: No such file or directory", "PATH: not a
  // character device"), for a person to read; empty when it did, or when the backend cannot tell.
  virtual std::string OpenProblem() const { return {}; }
};

}  // namespace win16
