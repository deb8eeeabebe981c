// A device backend on a path of the host system: a terminal, a pseudo-terminal, a FIFO or whatever
// the user names. The path comes from the user only; nothing the driver sends can change it.
#pragma once

#include <termios.h>

#include <map>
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

  const std::string& path() const { return path_; }

 private:
  struct OpenFile {
    int fd = -1;
    bool characterDevice = false;
    bool terminal = false;
    bool raw = false;
    bool savedModeValid = false;
    termios savedMode{};  // the terminal's mode before we made it raw, given back at close
  };
  OpenFile* Find(HFILE handle);

  std::string path_;
  std::map<HFILE, OpenFile> files_;
};

}  // namespace win16
