#pragma once

#include <functional>
#include <string>

#include "scanner/emulator.h"

namespace scanner {

// The emulator behind a pseudo-terminal: the slave side is a real character device that a
// driver opens like the scanner's device. The server keeps a slave descriptor of its own open,
// so a client may close and reopen the device as often as it likes.
class PtyServer {
 public:
  // Opens the terminal in raw mode. With a link path, also makes that path a symbolic link to
  // the slave; an existing file there is replaced only when it is itself a symbolic link.
  // Throws std::runtime_error when any of it fails.
  explicit PtyServer(std::string linkPath = {});
  ~PtyServer();
  PtyServer(const PtyServer&) = delete;
  PtyServer& operator=(const PtyServer&) = delete;

  const std::string& SlavePath() const { return slavePath_; }
  const std::string& LinkPath() const { return linkPath_; }

  // Serves until SIGINT or SIGTERM arrives, stopFd (when not -1) becomes readable, or the
  // device hangs up. Returns the reason as text ("signal", "stopped", "hung up").
  // The emulator renders image lines ahead on a thread of its own while this one writes to the
  // terminal (see Emulator::SetRenderAhead), so making a line and sending one overlap.
  // `ready` runs once the stop signals are taken, before anything is served: a client told then
  // where to find the device can stop the server at once and find its link gone.
  std::string Serve(Emulator& emulator, int stopFd = -1, const std::function<void()>& ready = {});

  // A few lines: enough to ride over a slow line, and little memory (a 300 dpi gray line is
  // 2.5 KB; the emulator caps the queue's bytes for long lines).
  static constexpr std::size_t kRenderAheadLines = 16;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string linkPath_;
};

}  // namespace scanner
