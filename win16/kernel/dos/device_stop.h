// Stopping the device calls from outside: a user's stop (a signal handler, another thread) makes
// every read fail at once and wakes one that is waiting on a silent line. Writes still go out,
// within a short wait, so that whoever ends the scan can still reset the scanner.
#pragma once

namespace win16 {

// Async-signal-safe.
void CancelDeviceReads() noexcept;
// Reads work again (the next scan, the next action of a page).
void ResumeDeviceReads() noexcept;
bool DeviceReadsCancelled() noexcept;
// Readable from a cancel until the resume; a backend polls it beside its device.
int DeviceCancelDescriptor() noexcept;

// How long a write may still wait for the device once reads were cancelled.
constexpr long kCancelledWriteWaitMs = 500;

}  // namespace win16
