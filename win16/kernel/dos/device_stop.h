// Stopping the device calls from outside: after a user's stop (a signal handler, another thread),
// reads no longer wait for anything new, and one waiting on a silent line is woken. They come back
// with what the line holds already (nothing, as a line that fell silent), so that the driver ends
// its transfer as at the end of the data and reports no error that the stop caused; a transfer
// already begun may have its rest within a short wait. Writes still go out, within the same short
// wait, so that whoever ends the scan can still reset the scanner.
#pragma once

namespace win16 {

// Async-signal-safe.
void CancelDeviceReads() noexcept;
// Reads work again (the next scan, the next action of a page).
void ResumeDeviceReads() noexcept;
bool DeviceReadsCancelled() noexcept;
// Readable from a cancel until the resume; a backend polls it beside its device.
int DeviceCancelDescriptor() noexcept;

// How long a write, or the rest of a read already begun, may still wait once reads were cancelled.
constexpr long kCancelledWriteWaitMs = 500;

}  // namespace win16
