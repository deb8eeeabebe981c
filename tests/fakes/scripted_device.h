// A DOS device for tests: every call reaches it with its arguments and is logged; reads serve the
// reply bytes a test prepared (or that a responder queues when a command is written); writes are
// kept. Any call can be made to fail, and reads and writes can be made to return short counts.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "win16/kernel/dos/device_backend.h"

namespace fakes {

enum class DeviceCallKind { Open, Close, GetInformation, SetInformation, Read, Write };

struct DeviceCall {
  DeviceCallKind kind = DeviceCallKind::Open;
  HFILE handle = 0;
  BYTE accessMode = 0;    // Open
  WORD information = 0;   // SetInformation: DX as given; GetInformation: as reported
  std::size_t count = 0;  // Read and Write: bytes asked for
  std::string bytes;      // Read: bytes delivered; Write: bytes given
  long result = 0;        // Read and Write: count or -1; others: the DOS error returned
};

class ScriptedDevice : public win16::DeviceBackend {
 public:
  // Maps `name` to a new scripted device and returns it.
  static std::shared_ptr<ScriptedDevice> MapAs(std::string_view name = "_DIRUV");

  // What IOCTL 44h/00h reports: a character device unless a test says otherwise.
  WORD information = 0x00C0;

  // Bytes the device will send, after those already waiting.
  void Reply(std::string_view bytes);
  // Whenever exactly `command` is written, queue `reply`.
  void Respond(std::string command, std::string reply);
  // Called for every successful write, after the responders.
  std::function<void(ScriptedDevice&, std::string_view written)> onWrite;

  // Makes a later call of `kind` fail: the (skip + 1)-th from now. Reads and writes then return
  // -1, the others the DOS error.
  void Fail(DeviceCallKind kind, int skip = 0, WORD error = win16::kDosGeneralFailure);
  // Makes a later read or write move at most `limit` bytes.
  void Limit(DeviceCallKind kind, std::size_t limit, int skip = 0);
  // Once the waiting bytes are used up, reads fail as on a line that was hung up.
  void HangUp() { hungUp_ = true; }

  const std::string& Written() const { return written_; }
  std::string Pending() const { return pending_.substr(readPosition_); }
  void ClearWritten() { written_.clear(); }
  std::vector<DeviceCall> CallsOf(DeviceCallKind kind) const;
  std::vector<DeviceCall> calls;
  int openHandles() const { return openHandles_; }

  WORD Open(HFILE handle, BYTE accessMode) override;
  WORD Close(HFILE handle) override;
  WORD GetDeviceInformation(HFILE handle, WORD* info) override;
  WORD SetDeviceInformation(HFILE handle, WORD info) override;
  long Read(HFILE handle, BYTE* buffer, std::size_t count) override;
  long Write(HFILE handle, const BYTE* bytes, std::size_t count) override;

 private:
  struct Fault {
    DeviceCallKind kind;
    int skip;
    bool fail;
    std::size_t limit;
    WORD error;
  };
  // The fault for this call of `kind`, if one is due.
  bool TakeFault(DeviceCallKind kind, Fault* fault);

  std::string pending_;
  std::size_t readPosition_ = 0;
  std::string written_;
  std::vector<std::pair<std::string, std::string>> responders_;
  std::vector<Fault> faults_;
  bool hungUp_ = false;
  int openHandles_ = 0;
};

// The bytes of a file or reply written out for a failure message: ESC as \e, others as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace fakes
