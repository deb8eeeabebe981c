/*
 * Serves DOS open, close and device-information requests by dispatching on AH to a handler that
 * works through a device backend. An open binds the backend to a slot in the shared handle table,
 * and later calls find it again through the handle in BX. Handlers finish by setting carry and AX,
 * leaving the input fields AH, AL and BX as they were.
 */
#include "win16/kernel/dos/dos_call.h"

#include "win16/kernel/dos/device_table.h"

namespace {

using namespace win16;

void Succeed(DosRegisters& r, WORD ax) {
  r.carry = false;
  r.ax = ax;
}

// AX carries results and errors alike, so carry must be read first: AX 5 is the first handle after
// a success but access denied after a failure.
void Fail(DosRegisters& r, WORD error) {
  r.carry = true;
  r.ax = error;
}

void OpenFile(DosRegisters& r) {
  // Only the access bits read/write/both exist; the sharing and inheritance bits pass to the backend.
  if ((r.al & 0x07) > kDosReadWrite) return Fail(r, kDosInvalidAccess);
  std::shared_ptr<DeviceBackend> backend = r.name ? BackendForDevice(r.name) : nullptr;
  if (!backend) {
    dos::Trace(DeviceOperation::Open, -1, 0, kDosFileNotFound, nullptr);
    return Fail(r, kDosFileNotFound);
  }
  // The move below empties `backend`; the table slot then keeps the object alive for this pointer.
  DeviceBackend* raw = backend.get();
  // The backend's Open needs its handle, so the slot is taken first and must be given back if Open
  // fails.
  const HFILE handle = dos::AllocateHandle(std::move(backend));
  if (handle < 0) return Fail(r, kDosTooManyOpenFiles);
  const WORD error = raw->Open(handle, r.al);
  dos::Trace(DeviceOperation::Open, handle, 0, error, nullptr);
  if (error != kDosOk) {
    dos::ReleaseHandle(handle);
    return Fail(r, error);
  }
  Succeed(r, static_cast<WORD>(handle));
}

void CloseFile(DosRegisters& r) {
  const HFILE handle = static_cast<HFILE>(r.bx);
  DeviceBackend* backend = dos::OpenBackend(handle);
  if (backend == nullptr) return Fail(r, kDosInvalidHandle);
  const WORD error = backend->Close(handle);
  dos::Trace(DeviceOperation::Close, handle, 0, error, nullptr);
  // The handle is gone whatever the device said, as DOS frees it either way.
  dos::ReleaseHandle(handle);
  if (error != kDosOk) return Fail(r, error);
  Succeed(r, 0);
}

void DeviceControl(DosRegisters& r) {
  const HFILE handle = static_cast<HFILE>(r.bx);
  // Checked before the handle, so an unknown AL gives error 1 even when BX is not open.
  if (r.al != kDosGetDeviceInformation && r.al != kDosSetDeviceInformation) return Fail(r, kDosInvalidFunction);
  DeviceBackend* backend = dos::OpenBackend(handle);
  if (backend == nullptr) return Fail(r, kDosInvalidHandle);
  if (r.al == kDosGetDeviceInformation) {
    WORD information = 0;
    const WORD error = backend->GetDeviceInformation(handle, &information);
    dos::Trace(DeviceOperation::GetInformation, handle, 0, error, nullptr);
    if (error != kDosOk) return Fail(r, error);
    r.dx = information;
    return Succeed(r, information);
  }
  // DOS takes only the low byte and refuses a word whose high byte is not 0.
  if (HIBYTE(r.dx) != 0) return Fail(r, kDosInvalidFunction);
  // A DX of 0x00A0 gets here, while 0x0120 was refused above with error 1.
  const WORD error = backend->SetDeviceInformation(handle, r.dx);
  dos::Trace(DeviceOperation::SetInformation, handle, r.dx, error, nullptr);
  if (error != kDosOk) return Fail(r, error);
  Succeed(r, r.dx);
}

}  // namespace

void DOS3Call(win16::DosRegisters* registers) {
  if (registers == nullptr) return;
  switch (registers->ah) {
    case win16::kDosOpenFile:
      return OpenFile(*registers);
    case win16::kDosCloseFile:
      return CloseFile(*registers);
    case win16::kDosDeviceControl:
      return DeviceControl(*registers);
    default:
      return Fail(*registers, kDosInvalidFunction);
  }
}
