/*
 * Carries reads, writes and closes to the backend bound to a handle, folding failures into one
 * error value per call. Reads leave checks and counting to ReadDevice; the others do their own
 * lookup and tracing.
 */
#include "win16/kernel/dos/file_handles.h"

#include "win16/kernel/dos/device_table.h"

using win16::DeviceOperation;

UINT _lread(HFILE handle, void* buffer, UINT count) {
  const long got = win16::dos::ReadDevice(handle, static_cast<BYTE*>(buffer), count);
  return got < 0 ? kFileError : static_cast<UINT>(got);
}

UINT _lwrite(HFILE handle, const void* bytes, UINT count) {
  win16::DeviceBackend* backend = win16::dos::OpenBackend(handle);
  if (backend == nullptr || (bytes == nullptr && count != 0)) return kFileError;
  if (count == 0) return 0;
  const BYTE* data = static_cast<const BYTE*>(bytes);
  const long written = backend->Write(handle, data, count);
  // Traced before the result is folded, so 60 of 100 bytes counts as a short transfer though the
  // caller sees kFileError.
  win16::dos::Trace(DeviceOperation::Write, handle, count, written, data);
  // A partial write is a failed write: the caller cannot know which bytes reached the device.
  return written == static_cast<long>(count) ? count : kFileError;
}

HFILE _lclose(HFILE handle) {
  win16::DeviceBackend* backend = win16::dos::OpenBackend(handle);
  if (backend == nullptr) return HFILE_ERROR;
  const WORD error = backend->Close(handle);
  win16::dos::Trace(DeviceOperation::Close, handle, 0, error, nullptr);
  // Released even when the device's close failed, so closing again returns HFILE_ERROR.
  win16::dos::ReleaseHandle(handle);
  return error == win16::kDosOk ? 0 : HFILE_ERROR;
}
