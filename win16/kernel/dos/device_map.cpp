#include "win16/kernel/dos/device_map.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <map>

#include "win16/kernel/dos/device_stop.h"
#include "win16/kernel/dos/device_table.h"
#include "win16/kernel/dos/posix_device.h"

namespace win16 {
namespace {

struct Mapping {
  std::shared_ptr<DeviceBackend> backend;  // nullptr maps the name to nothing
};

struct DeviceState {
  std::map<std::string, Mapping> mappings;
  std::array<std::shared_ptr<DeviceBackend>, dos::kHandleLimit> handles;
  long readTimeoutMs = kDefaultDeviceReadTimeoutMs;
  long silentLineWaitMs = kDefaultSilentLineWaitMs;
  DeviceTrace trace;
  long shortTransfers = 0;
  DeviceReadCounts reads;
  bool lastReadSilent = false;
  // The reply being read: the inquiry it answers, and whether its last byte left it open.
  struct ReplyWatch {
    std::string command;  // the last command written, without its ESC
    bool inquiry = false;
    long bytes = 0;        // of the reply, read one at a time
    bool open = false;     // the last of them was no capital letter
    int cutInARow = 0;     // replies that ended without a capital letter, one after the other
    std::string firstCut;  // the inquiry of the first of them
    std::optional<ReplyFault> fault;
  } reply;
  // The device the environment names, kept across opens so that it remembers a silent line and
  // why its last open failed.
  std::shared_ptr<PosixDevice> environmentDevice;
};

// Built on first use, so it is ready even for a caller that runs during static initialization.
DeviceState& state() {
  static DeviceState instance;
  return instance;
}

std::string Key(std::string_view name) {
  std::string key(name);
  // The lambda takes unsigned char because toupper is undefined for negative values, which a plain
  // char above 127 may have.
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::toupper(c); });
  return key;
}

// Expects a name already upper-cased by Key. Only one underscore is dropped: "__AB" gives
// "_AB_DEVICE".
std::string EnvironmentVariableFor(const std::string& key) {
  std::string_view bare(key);
  if (!bare.empty() && bare.front() == '_') bare.remove_prefix(1);
  return std::string(bare) + "_DEVICE";
}

}  // namespace

void MapDeviceToPath(std::string_view name, std::string path) {
  state().mappings[Key(name)] = Mapping{std::make_shared<PosixDevice>(std::move(path))};
}

void MapDeviceToBackend(std::string_view name, std::shared_ptr<DeviceBackend> backend) {
  state().mappings[Key(name)] = Mapping{std::move(backend)};
}

void MapDeviceToNothing(std::string_view name) { state().mappings[Key(name)] = Mapping{nullptr}; }

void UnmapDevice(std::string_view name) { state().mappings.erase(Key(name)); }

std::shared_ptr<DeviceBackend> BackendForDevice(std::string_view name) {
  const std::string key = Key(name);
  if (key.empty()) return nullptr;
  // A mapping to nullptr is returned as it is, so a name mapped to nothing stays without a device
  // even when its environment variable is set.
  if (auto it = state().mappings.find(key); it != state().mappings.end()) return it->second.backend;
  const char* path = std::getenv(EnvironmentVariableFor(key).c_str());
  if (path == nullptr || *path == '\0') return nullptr;
  std::shared_ptr<PosixDevice>& device = state().environmentDevice;
  // One slot serves all names found through the environment. The same path gives back the same
  // device with what it remembers; a different path replaces it, while handles open on the old one
  // keep it alive.
  if (!device || device->path() != path) device = std::make_shared<PosixDevice>(path);
  return device;
}

// The name is resolved afresh, so after a remapping the answer comes from the new backend, not
// from the one last opened.
std::string DeviceOpenProblem(std::string_view name) {
  const std::shared_ptr<DeviceBackend> backend = BackendForDevice(name);
  return backend ? backend->OpenProblem() : std::string();
}

// A negative time becomes 0, which makes PosixDevice check the line once without waiting. Its
// writes use this limit too.
void SetDeviceReadTimeout(long milliseconds) { state().readTimeoutMs = std::max(0L, milliseconds); }
long DeviceReadTimeout() { return state().readTimeoutMs; }

void SetSilentLineWait(long milliseconds) { state().silentLineWaitMs = std::max(0L, milliseconds); }
long SilentLineWait() { return state().silentLineWaitMs; }

void SetDeviceTrace(DeviceTrace trace) { state().trace = std::move(trace); }
long ShortTransferCount() { return state().shortTransfers; }
DeviceReadCounts ReadCounts() { return state().reads; }
bool LastReadFoundSilence() { return state().lastReadSilent; }

// Handles are closed first, while the table still knows them: replacing the state alone would drop
// the references without calling Close. The last step clears a pending cancel, so the next read
// may wait again.
void ResetDevices() {
  dos::CloseAllHandles();
  state() = DeviceState{};
  ResumeDeviceReads();
}

namespace {

bool IsInquiry(const std::string& command) {
  return command.size() > 3 && command.compare(0, 2, "*s") == 0 &&
         (command.back() == 'E' || command.back() == 'L' || command.back() == 'H');
}

void WatchReplies(DeviceState::ReplyWatch& w, DeviceOperation operation, std::size_t requested, long result,
                  const BYTE* bytes) {
  if (operation == DeviceOperation::Open && result == kDosOk) {
    w = DeviceState::ReplyWatch{};
    return;
  }
  if (operation == DeviceOperation::Write && result > 0 && bytes != nullptr) {
    // The next command: the reply before it is as complete as it will be.
    if (w.inquiry && w.bytes > 0) {
      if (w.open) {
        if (w.cutInARow++ == 0) w.firstCut = w.command;
        if (w.cutInARow >= 2 && !w.fault) w.fault = ReplyFault{ReplyFault::Kind::kEndless, w.firstCut};
      } else {
        w.cutInARow = 0;
      }
    }
    const std::size_t length = static_cast<std::size_t>(result);
    const std::size_t start = bytes[0] == 0x1B ? 1 : 0;
    w.command.assign(reinterpret_cast<const char*>(bytes) + start, length - start);
    w.inquiry = IsInquiry(w.command);
    w.bytes = 0;
    w.open = false;
    return;
  }
  // Replies are read a byte at a time; larger reads are block data and image lines.
  if (operation != DeviceOperation::Read || !w.inquiry || requested != 1) return;
  if (result == 1 && bytes != nullptr) {
    ++w.bytes;
    w.open = !(bytes[0] >= 'A' && bytes[0] <= 'Z');
    return;
  }
  if (w.bytes > 0 && w.open && !DeviceReadsCancelled() && !w.fault) {
    w.fault = ReplyFault{ReplyFault::Kind::kStalled, w.command};
  }
}

}  // namespace

std::optional<ReplyFault> LastReplyFault() { return state().reply.fault; }

namespace dos {

DeviceBackend* OpenBackend(HFILE handle) {
  if (handle < kFirstHandle || handle >= kHandleLimit) return nullptr;
  return state().handles[static_cast<std::size_t>(handle)].get();
}

// Takes the lowest free slot from 5 to 19. The slot is taken before the device is opened, so a
// caller whose open fails must release it.
HFILE AllocateHandle(std::shared_ptr<DeviceBackend> backend) {
  for (HFILE h = kFirstHandle; h < kHandleLimit; ++h) {
    auto& slot = state().handles[static_cast<std::size_t>(h)];
    if (!slot) {
      slot = std::move(backend);
      return h;
    }
  }
  return -1;
}

void ReleaseHandle(HFILE handle) {
  if (handle >= kFirstHandle && handle < kHandleLimit) state().handles[static_cast<std::size_t>(handle)].reset();
}

void CloseAllHandles() {
  for (HFILE h = kFirstHandle; h < kHandleLimit; ++h) {
    auto& slot = state().handles[static_cast<std::size_t>(h)];
    if (slot) slot->Close(h);
    slot.reset();
  }
}

void Trace(DeviceOperation operation, HFILE handle, std::size_t requested, long result, const BYTE* bytes) {
  DeviceState& s = state();
  WatchReplies(s.reply, operation, requested, result, bytes);
  const bool transfer = operation == DeviceOperation::Read || operation == DeviceOperation::Write;
  const bool shortTransfer = transfer && result >= 0 && static_cast<std::size_t>(result) < requested;
  if (shortTransfer) ++s.shortTransfers;
  if (operation == DeviceOperation::Read) {
    if (result >= 0 && static_cast<std::size_t>(result) == requested) {
      ++s.reads.complete;
    } else {
      ++s.reads.incomplete;
    }
  }
  if (s.trace) s.trace(DeviceTraceEvent{operation, handle, requested, result, bytes, shortTransfer});
}

// A scan reads once per line, and each read is only a copy of a few kilobytes: the state is looked
// up once, and the trace's event is made only when somebody traces.
long ReadDevice(HFILE handle, BYTE* buffer, std::size_t count) {
  if (handle < kFirstHandle || handle >= kHandleLimit) return -1;
  DeviceState& s = state();
  DeviceBackend* backend = s.handles[static_cast<std::size_t>(handle)].get();
  if (backend == nullptr || (buffer == nullptr && count != 0)) return -1;
  // Asked for nothing, it brings nothing: a host counting the lines that came must not count it.
  if (count == 0) {
    ++s.reads.incomplete;
    return 0;
  }
  long got = backend->Read(handle, buffer, count);
  if (got > static_cast<long>(count)) got = -1;  // a backend that claims more than it was given room for
  s.lastReadSilent = got == 0 && !DeviceReadsCancelled();
  const bool whole = got == static_cast<long>(count);
  const bool shortTransfer = got >= 0 && !whole;
  if (whole) {
    ++s.reads.complete;
  } else {
    ++s.reads.incomplete;
    if (shortTransfer) ++s.shortTransfers;
  }
  WatchReplies(s.reply, DeviceOperation::Read, count, got, got > 0 ? buffer : nullptr);
  if (s.trace) {
    s.trace(DeviceTraceEvent{DeviceOperation::Read, handle, count, got, got > 0 ? buffer : nullptr, shortTransfer});
  }
  return got;
}

}  // namespace dos
}  // namespace win16
