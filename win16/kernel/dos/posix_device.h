// A device backend on a path of the host system: a terminal, a pseudo-terminal, a FIFO or whatever
// the user names. The path comes from the user only; nothing the driver sends can change it.
//
// The descriptor never blocks: a transfer tries first and waits in poll() only when the device has
// nothing (or no room) right now, so a steady stream of image lines costs one system call per read
// rather than two. What one read() brings beyond the bytes asked for is kept for the next reads in
// order, which the driver cannot tell from bytes still waiting on the line; replies read a byte at a
// time are so served from one read() of the whole reply.
#pragma once

#include <termios.h>

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "win16/kernel/dos/device_backend.h"

namespace win16 {

class PosixDevice final : public DeviceBackend {
 public:
  explicit PosixDevice(std::string path);
  ~PosixDevice() override;

  WORD Open(HFILE handle, BYTE accessMode) override;
  WORD Close(HFILE handle) override;
  WORD GetDeviceInformation(HFILE handle, WORD* information) override;
  WORD SetDeviceInformation(HFILE handle, WORD information) override;
  long Read(HFILE handle, BYTE* buffer, std::size_t count) override;
  long Write(HFILE handle, const BYTE* bytes, std::size_t count) override;
  std::string OpenProblem() const override { return problem_; }

  const std::string& path() const { return path_; }
  // True while the line is silent (see SetSilentLineWait).
  bool Silent() const { return silent_; }

  // The most that one read() takes ahead of what was asked.
  static constexpr std::size_t kReadAheadBytes = 16 * 1024;

 private:
  struct OpenFile {
    int fd = -1;
    bool characterDevice = false;
    bool terminal = false;
    bool raw = false;
    bool savedModeValid = false;
    termios savedMode{};            // the terminal's mode before we made it raw, given back at close
    std::unique_ptr<BYTE[]> ahead;  // kReadAheadBytes, made on the first small read
    std::size_t aheadStart = 0;
    std::size_t aheadEnd = 0;
  };
  OpenFile* Find(HFILE handle);
  void Problem(const std::string& reason) { problem_ = path_ + ": " + reason; }

  std::string path_;
  std::map<HFILE, OpenFile> files_;
  std::string problem_;
  // Outlives the handles: a device silent for one session is found out at once by the next.
  bool silent_ = false;
};

}  // namespace win16
