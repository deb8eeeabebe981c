#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "scanner/emulator.h"

namespace scanner {

// The emulator behind a pseudo-terminal: the slave side is a real character device that a
// driver opens like the scanner's device. A client may close and reopen the device as often as it
// likes; while nobody has it open, the scanner sends nothing, and a client that goes away takes
// the rest of its scan with it.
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
  // How often a client left the device and its scan was dropped. Safe to ask from any thread while
  // Serve runs; once the count has grown, the emulator is left alone until the next client opens.
  int HangUps() const { return hangUps_.load(std::memory_order_acquire); }
  const std::string& LinkPath() const { return linkPath_; }

  // Serves until SIGINT or SIGTERM arrives, stopFd (when not -1) becomes readable, or the
  // device hangs up. Returns the reason as text ("signal", "stopped", "hung up").
  // The emulator renders image lines ahead on a thread of its own while this one writes to the
  // terminal (see Emulator::SetRenderAhead), so making a line and sending one overlap. A slow
  // device's line delay is waited in this thread's poll, so commands (a reset) are taken at once.
  // `ready` runs once the stop signals are taken, before anything is served: a client told then
  // where to find the device can stop the server at once and find its link gone.
  std::string Serve(Emulator& emulator, int stopFd = -1, const std::function<void()>& ready = {});

  // Enough lines that the rendering thread, which refills a quarter of them at a time, wakes a few
  // hundred times a page rather than once a line or four, and little memory: the emulator caps the
  // queue at 256 KB (a 300 dpi gray line is 2.5 KB; 64 of them are 160 KB).
  static constexpr std::size_t kRenderAheadLines = 64;

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slavePath_;
  std::string linkPath_;
  std::atomic<int> hangUps_{0};
};

}  // namespace scanner
