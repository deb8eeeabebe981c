// Which backend a DOS device name stands for. A name can be mapped to a path (a terminal, a
// pseudo-terminal, any file the user names), to an in-process backend, or to nothing, in which case
// its open fails as on a machine without the device driver. An unmapped name falls back to the
// environment variable NAME_DEVICE (the name without its leading underscore: DIRUV_DEVICE for
// _DIRUV), and without that to nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "win16/kernel/dos/device_backend.h"

namespace win16 {

constexpr long kDefaultDeviceReadTimeoutMs = 10000;

void MapDeviceToPath(std::string_view name, std::string path);
void MapDeviceToBackend(std::string_view name, std::shared_ptr<DeviceBackend> backend);
void MapDeviceToNothing(std::string_view name);
// Drops the mapping, so the environment decides again.
void UnmapDevice(std::string_view name);

// The backend for `name` (case-insensitive, as DOS compares names), nullptr when there is none.
std::shared_ptr<DeviceBackend> BackendForDevice(std::string_view name);

// How long a read waits for the next byte before it counts the device as silent.
void SetDeviceReadTimeout(long milliseconds);
long DeviceReadTimeout();

// Once a read got no byte at all within the read timeout, the line counts as silent: later reads
// wait only this long, until a byte arrives again. A scanner that answers nothing is so found out
// in one timeout instead of one per question.
constexpr long kDefaultSilentLineWaitMs = 200;
void SetSilentLineWait(long milliseconds);
long SilentLineWait();

// Every transfer and open passes through one place; a trace sees each with what was asked and
// what happened, including the bytes of reads and writes.
enum class DeviceOperation { Open, Close, GetInformation, SetInformation, Read, Write };
struct DeviceTraceEvent {
  DeviceOperation operation;
  HFILE handle;
  std::size_t requested;  // bytes asked for, or the information word set
  long result;            // bytes moved, -1 on error; for the others 0 or the DOS error
  const BYTE* bytes;      // the bytes moved, nullptr when none
  bool shortTransfer;     // fewer bytes than asked (not an error)
};
using DeviceTrace = std::function<void(const DeviceTraceEvent&)>;
void SetDeviceTrace(DeviceTrace trace);
// Transfers that moved fewer bytes than asked since the last reset.
long ShortTransferCount();

// Reads since the last reset that delivered every byte asked for, and those that did not (fewer,
// none, an error, or a read of no bytes at all). A host counts with them which image lines really arrived: the driver
// reads one line per read and fills nothing after a read that came back empty.
struct DeviceReadCounts {
  long complete = 0;
  long incomplete = 0;
};
DeviceReadCounts ReadCounts();
// Whether the last read brought nothing at all within its wait, without a stop: the line fell
// silent there.
bool LastReadFoundSilence();

// A reply to an inquiry (a command ESC "*s" ... ending in E, L or H) that did not end as replies
// end, with a capital letter: it stopped half-way for a whole read timeout (stalled), or it ran
// past the reader's limit and the reply read after it ran on without a capital letter too
// (endless: the scanner goes on sending). The driver reads such replies as it always does, cut
// where its limits say; the platform only keeps note, for the host to refuse what they gave.
// Once there is one, reads on the device no longer wait for bytes: what the scanner sends after
// it is not trusted, and the rest of the session ends within moments. A successful open of a
// device starts afresh.
struct ReplyFault {
  enum class Kind { kStalled, kEndless };
  Kind kind = Kind::kStalled;
  std::string command;  // the inquiry, without its ESC: "*s257E"
};
std::optional<ReplyFault> LastReplyFault();

// Why the last open of `name` gave no usable device, as its backend tells it; empty otherwise.
std::string DeviceOpenProblem(std::string_view name);

// Closes every open handle and forgets mappings, trace and timeout.
void ResetDevices();

}  // namespace win16
