/*
 * Plays a DOS device for tests: reads hand out queued bytes, writes are recorded and may trigger
 * replies, and scripted faults make chosen calls fail or stop short. Each device call builds a
 * DeviceCall, takes at most one fault and logs its outcome in calls, failures included. Write
 * feeds later reads through Reply, which appends to pending_, while readPosition_ marks how far
 * reading has come.
 */
#include "tests/fakes/scripted_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "win16/kernel/dos/device_map.h"

namespace fakes {
namespace {

DeviceCall NewCall(DeviceCallKind kind, HFILE handle) {
  DeviceCall call;
  call.kind = kind;
  call.handle = handle;
  return call;
}

}  // namespace

// The caller gets the same object that the device map was given, so it can go on scripting the
// device after it has been opened.
std::shared_ptr<ScriptedDevice> ScriptedDevice::MapAs(std::string_view name) {
  auto device = std::make_shared<ScriptedDevice>();
  win16::MapDeviceToBackend(name, device);
  return device;
}

void ScriptedDevice::Reply(std::string_view bytes) {
  // Drop what was read already so a long scan does not keep every byte it served.
  if (readPosition_ == pending_.size()) {
    pending_.clear();
    readPosition_ = 0;
  }
  pending_.append(bytes);
}

// The command is compared with a whole write, so one split over two writes does not match. A
// responder is not used up and answers repeats too.
void ScriptedDevice::Respond(std::string command, std::string reply) {
  responders_.emplace_back(std::move(command), std::move(reply));
}

// skip counts the calls of this kind that pass first: with 2, the third is hit. Reads and writes
// report -1 rather than the error code.
void ScriptedDevice::Fail(DeviceCallKind kind, int skip, WORD error) {
  faults_.push_back(Fault{kind, skip, true, 0, error});
}

// Caps the bytes moved by one read or write, which still succeeds; a limit of 0 moves nothing.
void ScriptedDevice::Limit(DeviceCallKind kind, std::size_t limit, int skip) {
  faults_.push_back(Fault{kind, skip, false, limit, 0});
}

// Takes the first due fault of this kind and removes it, so it strikes once. Every fault of the
// kind that is still skipping counts down on each call, even when another one strikes. With skips
// 0 and 1, the first call takes the first fault and lowers the second to 0, and the second call
// takes that one.
bool ScriptedDevice::TakeFault(DeviceCallKind kind, Fault* fault) {
  bool found = false;
  for (auto it = faults_.begin(); it != faults_.end();) {
    if (it->kind != kind) {
      ++it;
      continue;
    }
    if (it->skip > 0) {
      --it->skip;
      ++it;
      continue;
    }
    if (!found) {
      *fault = *it;
      found = true;
      it = faults_.erase(it);
    } else {
      // Also due, but one call takes one fault; this one waits for the next call.
      ++it;
    }
  }
  return found;
}

std::vector<DeviceCall> ScriptedDevice::CallsOf(DeviceCallKind kind) const {
  std::vector<DeviceCall> matching;
  std::copy_if(calls.begin(), calls.end(), std::back_inserter(matching),
               [&](const DeviceCall& c) { return c.kind == kind; });
  return matching;
}

WORD ScriptedDevice::Open(HFILE handle, BYTE accessMode) {
  DeviceCall call = NewCall(DeviceCallKind::Open, handle);
  call.accessMode = accessMode;
  Fault fault{};
  if (TakeFault(DeviceCallKind::Open, &fault)) call.result = fault.error;
  if (call.result == 0) ++openHandles_;
  calls.push_back(call);
  return static_cast<WORD>(call.result);
}

WORD ScriptedDevice::Close(HFILE handle) {
  DeviceCall call = NewCall(DeviceCallKind::Close, handle);
  Fault fault{};
  if (TakeFault(DeviceCallKind::Close, &fault)) call.result = fault.error;
  --openHandles_;  // closed either way, as DOS frees the handle
  calls.push_back(call);
  return static_cast<WORD>(call.result);
}

WORD ScriptedDevice::GetDeviceInformation(HFILE handle, WORD* info) {
  DeviceCall call = NewCall(DeviceCallKind::GetInformation, handle);
  Fault fault{};
  // On a fault the caller's word is left unwritten.
  if (TakeFault(DeviceCallKind::GetInformation, &fault)) {
    call.result = fault.error;
  } else {
    *info = information;
    call.information = information;
  }
  calls.push_back(call);
  return static_cast<WORD>(call.result);
}

WORD ScriptedDevice::SetDeviceInformation(HFILE handle, WORD info) {
  DeviceCall call = NewCall(DeviceCallKind::SetInformation, handle);
  call.information = info;
  Fault fault{};
  if (TakeFault(DeviceCallKind::SetInformation, &fault)) {
    call.result = fault.error;
  } else {
    // Only the low byte can be set; the high byte is kept: 0x80D3 set with 0x00F3 becomes 0x80F3.
    information = static_cast<WORD>((information & 0xFF00) | (info & 0x00FF));
  }
  calls.push_back(call);
  return static_cast<WORD>(call.result);
}

long ScriptedDevice::Read(HFILE handle, BYTE* buffer, std::size_t count) {
  DeviceCall call = NewCall(DeviceCallKind::Read, handle);
  call.count = count;
  Fault fault{};
  std::size_t allowed = count;
  const bool faulted = TakeFault(DeviceCallKind::Read, &fault);
  if (faulted && fault.fail) {
    // Nothing is consumed, so the queued bytes are still there for the next read.
    call.result = -1;
  } else {
    if (faulted) allowed = std::min(allowed, fault.limit);
    // The smallest of request, limit and queue wins: 10 asked, limit 4 and 6 queued give 4.
    const std::size_t n = std::min(allowed, pending_.size() - readPosition_);
    std::memcpy(buffer, pending_.data() + readPosition_, n);
    call.bytes.assign(pending_, readPosition_, n);
    readPosition_ += n;
    call.result = static_cast<long>(n);
    // After a hang-up, a read that cannot be filled fails, although the bytes it did get are
    // copied and consumed. A full read still succeeds.
    if (n < count && hungUp_) call.result = -1;
  }
  calls.push_back(call);
  return call.result;
}

long ScriptedDevice::Write(HFILE handle, const BYTE* bytes, std::size_t count) {
  DeviceCall call = NewCall(DeviceCallKind::Write, handle);
  call.count = count;
  Fault fault{};
  std::size_t allowed = count;
  const bool faulted = TakeFault(DeviceCallKind::Write, &fault);
  // A failed write is logged but adds nothing to written_ and triggers no reply.
  if (faulted && fault.fail) {
    call.result = -1;
    calls.push_back(call);
    return -1;
  }
  if (faulted) allowed = std::min(allowed, fault.limit);
  const std::string_view data(reinterpret_cast<const char*>(bytes), allowed);
  call.bytes = std::string(data);
  call.result = static_cast<long>(allowed);
  written_.append(data);
  calls.push_back(call);
  // A shortened write gets no answer, because the command did not arrive whole.
  if (allowed == count) {
    for (const auto& [command, reply] : responders_) {
      if (data == command) Reply(reply);
    }
    // Runs after the responders, so replies it queues come behind theirs.
    if (onWrite) onWrite(*this, data);
  }
  return call.result;
}

// Makes device bytes readable in messages: ESC, @, line feed becomes \e@\x0A.
std::string Printable(std::string_view bytes) {
  std::string out;
  // Unsigned, because a negative char would print as more than two hex digits.
  for (unsigned char c : bytes) {
    if (c == 0x1B) {
      out += "\\e";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace fakes
