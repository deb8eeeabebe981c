// The host's scan loop: SCANNERSTART, SCANNERREAD in bands into one bounded buffer, SCANNEREXIT
// always, each band handed on to a sink as it arrives. Memory does not grow with the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "host/images/image_writer.h"
#include "host/session/host_records.h"
#include "win16/types.h"

namespace host {

// DRIVER's scan entry points, found by name as any host finds them.
using ScannerStartProc = driver::entry::SCANNERSTART::Proc;
using ScannerReadProc = driver::entry::SCANNERREAD::Proc;
using ScannerExitProc = driver::entry::SCANNEREXIT::Proc;

struct ScanEntryPoints {
  ScannerStartProc start = nullptr;
  ScannerReadProc read = nullptr;
  ScannerExitProc exit = nullptr;
};

std::optional<ScanEntryPoints> FindScanEntryPoints(HINSTANCE driver);

// The results HOSTSCAN and HOSTPRESCAN return; the settings dialog shows a message for 1 to 3.
enum ScanResult : INT16 {
  kScanWritten = 0,
  kScanStopped = 1,
  kScanAborted = 2,
  kScanNoMemory = 3,
};

// Where the lines go. Exceptions thrown here abort the scan (result 2, with their text as reason).
// WriteRows may run on a thread of the scan loop's own (ScanLoopOptions::writeBeside), one call at a
// time and between Begin and Finish, which run on the caller's thread.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void Begin(const ImageLayout& layout) = 0;
  // `count` rows, `stride` bytes apart, each holding at least PackedRowBytes(layout) bytes.
  virtual void WriteRows(const BYTE* rows, int count, std::size_t stride) = 0;
  virtual void Finish() = 0;
  // The scan ended early; drop what was written. Must not throw.
  virtual void Abandon() noexcept = 0;
  // Whether WriteRows does work worth a thread of its own (an encoder); a sink that only copies the
  // rows into memory has its rows written on the reading thread.
  virtual bool WritesBeside() const { return true; }
};

struct ScanLoopOptions {
  // The band buffer holds as many lines as fit in this many bytes, at least one.
  std::size_t maxBandBytes = std::size_t{1} << 20;
  // A host line longer than this is refused as not enough memory.
  std::size_t maxLineBytes = std::size_t{16} << 20;
  // The image's dots per inch; when unset, taken from the descriptor's resolution.
  std::optional<double> dpi;
  std::function<void(double fraction)> progress;
  std::function<bool()> stopRequested;
  // The sink writes (encodes) the bands on a thread of its own while the next ones are read, with
  // at most BandBuffersFor(band) bands in hand; false writes each band on the reading thread.
  bool writeBeside = true;
};

// The bands in hand at once when they are written beside the reading (one read, the others queued
// or being written) hold about kBandQueueBytes: a few hundred lines of a page, enough for the
// reading to run ahead where the encoder is slow and for the encoder to catch up where the
// rendering is, so neither waits for the other's uneven stretches. Memory stays the same whatever
// the page.
inline constexpr std::size_t kBandQueueBytes = std::size_t{2} << 20;
inline constexpr std::size_t kMinBandBuffers = 3;
inline constexpr std::size_t kMaxBandBuffers = 32;
// How many buffers of `bandBytes` the queue takes.
std::size_t BandBuffersFor(std::size_t bandBytes);

struct ScanOutcome {
  INT16 result = kScanAborted;
  std::string reason;        // empty when the image was written; otherwise a sentence for the user
  bool writeFailed = false;  // the image could not be written; the reason names the file
  ScanImageDescriptor descriptor{};
  std::int64_t linesDelivered = 0;  // lines that really arrived from the scanner
  std::int64_t linesExpected = 0;   // the page's height, once the scan started
  // The scanner started the page and delivered fewer lines than it has: it ran dry, a line could
  // not be read, or a stop came. The scanner's own error may tell more.
  bool pageCut = false;
  std::size_t bufferBytes = 0;  // what the band buffers took, slack included
};

// "the scanner stopped after N of M lines"
std::string PageCutText(std::int64_t delivered, std::int64_t expected);

ScanOutcome RunScanLoop(const ScanEntryPoints& driver, HWND owner, LineSink& sink, const ScanLoopOptions& options = {});

// A sink that writes an image file.
class FileSink final : public LineSink {
 public:
  FileSink(OutputTarget target, ImageFormat format, WriterOptions options = {})
      : target_(std::move(target)), format_(format), options_(std::move(options)) {}
  void Begin(const ImageLayout& layout) override;
  void WriteRows(const BYTE* rows, int count, std::size_t stride) override;
  void Finish() override;
  void Abandon() noexcept override { writer_.reset(); }

 private:
  OutputTarget target_;
  ImageFormat format_;
  WriterOptions options_;
  std::unique_ptr<ImageWriter> writer_;
};

}  // namespace host
