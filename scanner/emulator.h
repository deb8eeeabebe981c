#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scanner/command_parser.h"
#include "scanner/device_error.h"
#include "scanner/emulator_options.h"
#include "scanner/line_renderer.h"
#include "scanner/render_ahead.h"
#include "scanner/scan_parameters.h"
#include "scanner/transcript.h"

namespace scanner {

// The device as a byte stream: the driver's bytes go in through Write, the device's replies and
// image lines come out through Read. Nothing here blocks except the slow-device delay, and the
// memory held does not grow with the page or with what the peer sends.
class Emulator {
 public:
  // Throws std::invalid_argument for a range whose minimum exceeds its maximum.
  explicit Emulator(EmulatorOptions options = {}, Transcript* transcript = nullptr);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Takes bytes from the driver, cut into writes in any way.
  void Write(std::span<const std::uint8_t> bytes);
  // Copies at most out.size() bytes that are ready now; renders the next image line when nothing
  // else is waiting. Returns 0 when the device has nothing to say (or has hung up).
  std::size_t Read(std::span<std::uint8_t> out);

  bool HungUp() const { return hungUp_; }
  bool Scanning() const { return scan_.has_value(); }
  DeviceError Error() const { return error_; }
  const ScanParameters& Parameters() const { return parameters_; }
  // The geometry of a scan started now: what parameters 1024, 1025 and 1026 report.
  ScanGeometry Geometry() const;
  int GrayBitsOfModel() const;
  // Bytes waiting to be read, not counting image lines not yet rendered.
  std::size_t Pending() const { return output_.size() - outputStart_; }
  // True once after each reset. A reset drops every byte not yet read; a transport that keeps a
  // queue of its own drops that too, so the driver never reads data from before the reset.
  bool TakeReset();
  // From the next scan on, renders up to this many lines ahead of the reader on a thread of its
  // own (0, the default: each line when it is read). Everything else stays on the caller's
  // thread and in the caller's order: commands, replies, faults, the transcript.
  void SetRenderAhead(std::size_t lines) { renderAhead_ = lines; }
  // A slow device (the line delay fault) either sleeps in Read before each line (the default, for a
  // caller that reads as a driver does), or, paced by its caller, has nothing to read until the line
  // is due and says when that is: a server then waits in its own poll and keeps taking commands.
  void SetPacedByCaller(bool paced) { paced_ = paced; }
  std::optional<std::chrono::steady_clock::time_point> NextLineDue() const { return lineDue_; }
  // The line was hung up: the scan ends and every byte not yet read, rendered ahead or not, goes.
  // Parameters and error stay, as a reset leaves the error.
  void LineHungUp();
  // Lays another picture on the glass, as a person does between the pages of a document; the next
  // scan sees it, a scan under way keeps what it had. Null brings back the test chart.
  void PlaceOnPlaten(std::shared_ptr<const ImageSource> image);

  // Replies beyond this backlog are dropped: a peer that never reads cannot make the device
  // grow without bound.
  static constexpr std::size_t kMaxReplyBacklog = 4096;
  // Rendering ahead holds no more lines than fit in this (but always two), so even the longest
  // lines cost a bounded amount of memory.
  static constexpr std::size_t kMaxRenderAheadBytes = 256 * 1024;
  // A window whose line would be longer than this is refused as an illegal window.
  static constexpr std::int64_t kMaxBytesPerLine = std::int64_t{1} << 20;

 private:
  struct Scan {
    ScanGeometry geometry;
    std::shared_ptr<const ImageSource> image;  // what the renderer reads; outlives it
    std::unique_ptr<LineRenderer> renderer;    // or, rendering ahead, owned by ahead
    std::unique_ptr<RenderAhead> ahead;
    std::int64_t linesSent = 0;
  };

  void OnCommand(const Command& command);
  void OnGarbage(std::uint8_t byte);
  void FlushGarbage();
  void Execute(const Command& command);
  void SetParameter(const Command& command);
  void Inquire(const Command& command);
  void StartScan(const Command& command);
  void Reset();
  void Post(DeviceError error);
  void Reply(const std::string& bytes);
  bool ProduceLine();
  void StopScan(DeviceError error, const char* note);
  void Compact();

  EmulatorOptions options_;
  Transcript* transcript_;
  std::shared_ptr<const ImageSource> image_;
  CommandParser parser_;
  ScanParameters parameters_;
  DeviceError error_;
  std::optional<Scan> scan_;
  std::vector<std::uint8_t> output_;
  std::size_t outputStart_ = 0;
  std::string garbage_;
  bool hungUp_ = false;
  bool resetSeen_ = false;
  std::size_t renderAhead_ = 0;
  bool paced_ = false;
  std::optional<std::chrono::steady_clock::time_point> lineDue_;
};

}  // namespace scanner
