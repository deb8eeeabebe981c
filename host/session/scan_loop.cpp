#include "host/session/scan_loop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>

#include "host/session/band_writer.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/module.h"

namespace host {
namespace {

// The driver reads one device line of up to 65535 bytes at each line position and may widen it to
// twice that. It never compares that with the host's line, so the last line of a band could reach
// this far past the band; the slack keeps a scanner that reports a longer line than the host
// computed from writing outside the buffer.
constexpr std::size_t kDeviceLineSlack = 2 * 65535 + 1;

// A page is read in at least kMinBands bands, so that progress moves, a stop is seen soon, and the
// encoder starts early and finishes soon after the last line: its first band is ready after a
// hundredth of the page, and the last one it writes after the reading is as small. Bands are not
// made smaller than kMinBandBytes for that, so that a small image is not handed over line by line.
constexpr std::size_t kMinBands = 128;
constexpr std::size_t kMinBandBytes = std::size_t{16} << 10;

struct ExitOnLeave {
  const ScanEntryPoints& driver;
  ~ExitOnLeave() { driver.exit(); }
};

ScanOutcome Fail(ScanOutcome outcome, INT16 result, std::string reason) {
  outcome.result = result;
  outcome.reason = std::move(reason);
  return outcome;
}

ScanOutcome CutPage(ScanOutcome outcome, INT16 result) {
  outcome.pageCut = true;
  std::string reason = result == kScanStopped ? "the scan was stopped after " + std::to_string(outcome.linesDelivered) +
                                                    " of " + std::to_string(outcome.linesExpected) + " lines"
                                              : PageCutText(outcome.linesDelivered, outcome.linesExpected);
  return Fail(std::move(outcome), result, std::move(reason));
}

// SCANNERREAD hands back the number of lines asked for even when the scanner ran dry: a read that
// brings nothing leaves the rest of the band as it was. The DOS layer knows which reads came back
// whole, and the driver reads one line per read, so it tells how many lines really came.
class ArrivedLines {
 public:
  ArrivedLines() : before_(win16::ReadCounts()) {}
  // Of `asked` lines, those that arrived; all of them when no read fell short.
  int Of(int asked) const {
    const win16::DeviceReadCounts now = win16::ReadCounts();
    if (now.incomplete == before_.incomplete) return asked;
    return static_cast<int>(std::min<long>(now.complete - before_.complete, asked));
  }

 private:
  win16::DeviceReadCounts before_;
};

}  // namespace

std::string PageCutText(std::int64_t delivered, std::int64_t expected) {
  return "the scanner stopped after " + std::to_string(delivered) + " of " + std::to_string(expected) + " lines";
}

std::size_t BandBuffersFor(std::size_t bandBytes) {
  return std::clamp<std::size_t>(kBandQueueBytes / std::max<std::size_t>(bandBytes, 1), kMinBandBuffers,
                                 kMaxBandBuffers);
}

std::optional<ScanEntryPoints> FindScanEntryPoints(HINSTANCE module) {
  ScanEntryPoints points;
  points.start = win16::ProcAs<ScannerStartProc>(GetProcAddress(module, driver::entry::SCANNERSTART::kName));
  points.read = win16::ProcAs<ScannerReadProc>(GetProcAddress(module, driver::entry::SCANNERREAD::kName));
  points.exit = win16::ProcAs<ScannerExitProc>(GetProcAddress(module, driver::entry::SCANNEREXIT::kName));
  if (points.start == nullptr || points.read == nullptr || points.exit == nullptr) return std::nullopt;
  return points;
}

ScanOutcome RunScanLoop(const ScanEntryPoints& driver, HWND owner, LineSink& sink, const ScanLoopOptions& options) {
  ScanOutcome outcome;
  ExitOnLeave exitOnLeave{driver};
  bool begun = false;
  std::unique_ptr<BandWriter> writer;
  // The writer thread is done with the sink before the sink is abandoned.
  auto abandon = [&] {
    if (writer) writer->Stop();
    if (begun) sink.Abandon();
  };

  auto stopRequested = [&options] { return options.stopRequested && options.stopRequested(); };
  std::memset(&outcome.descriptor, 0, sizeof outcome.descriptor);
  // A stop that came while the dialog was still talking to the scanner: no scan is started.
  if (stopRequested()) return Fail(outcome, kScanStopped, "the scan was stopped before it started");
  if (driver.start(owner, &outcome.descriptor) != 1) {
    if (stopRequested()) return Fail(outcome, kScanStopped, "the scan was stopped before it started");
    return Fail(outcome, kScanAborted, "the scanner did not start");
  }

  const ScanImageDescriptor& d = outcome.descriptor;
  ImageLayout layout;
  layout.width = d.width;
  layout.height = d.height;
  layout.bitsPerPixel = d.pixelBits;
  layout.dpi = options.dpi ? *options.dpi : double(d.xDotsPerMetre) * 0.0254;
  if (d.width <= 0 || d.height <= 0) {
    return Fail(outcome, kScanAborted,
                "the selection is empty (" + std::to_string(d.width) + " x " + std::to_string(d.height) + " pixels)");
  }
  if (d.pixelBits != 1 && d.pixelBits != 8) {
    return Fail(outcome, kScanAborted, "unsupported depth of " + std::to_string(d.pixelBits) + " bits");
  }
  const std::size_t lineBytes = d.bytesPerLine;
  if (lineBytes < PackedRowBytes(layout)) return Fail(outcome, kScanAborted, "the image's lines are too short");
  if (lineBytes > options.maxLineBytes) return Fail(outcome, kScanNoMemory, "an image line is too long");

  // SCANNERREAD takes a 16-bit count of lines.
  const std::size_t heightLines = std::size_t(d.height);
  const std::size_t fairShare =
      std::max((heightLines + kMinBands - 1) / kMinBands, (kMinBandBytes + lineBytes - 1) / lineBytes);
  const std::size_t bandLines = std::clamp<std::size_t>(std::min(options.maxBandBytes / lineBytes, fairShare), 1,
                                                        std::min<std::size_t>(heightLines, 0x7FFF));
  const std::size_t bandBytes = bandLines * lineBytes;
  try {
    writer = std::make_unique<BandWriter>(sink, bandBytes + kDeviceLineSlack, lineBytes, BandBuffersFor(bandBytes),
                                          options.writeBeside && sink.WritesBeside());
  } catch (const std::bad_alloc&) {
    return Fail(outcome, kScanNoMemory, "not enough memory for the scan buffer");
  } catch (const std::system_error& error) {
    return Fail(outcome, kScanAborted, std::string("no thread to write the image: ") + error.what());
  }
  outcome.bufferBytes = writer->BufferBytes();

  try {
    sink.Begin(layout);
    begun = true;
    outcome.linesExpected = d.height;
    std::int64_t remaining = d.height;
    while (remaining > 0) {
      if (stopRequested()) {
        abandon();
        return CutPage(outcome, kScanStopped);
      }
      const int lines = static_cast<int>(std::min<std::int64_t>(remaining, std::int64_t(bandLines)));
      BYTE* band = writer->NextBand();
      const ArrivedLines arrived;
      const INT16 read = driver.read(band, static_cast<INT16>(lines));
      const int got = read < 0 ? std::min(arrived.Of(lines), lines - 1) : arrived.Of(lines);
      if (got < lines) {
        // No second wait on a scanner that ran dry, and no page that is white from here on.
        outcome.linesDelivered += got;
        abandon();
        return CutPage(outcome, stopRequested() ? kScanStopped : kScanAborted);
      }
      writer->Submit(lines);
      remaining -= lines;
      outcome.linesDelivered += lines;
      if (options.progress) options.progress(double(outcome.linesDelivered) / double(d.height));
    }
    writer->Drain();
    writer->Stop();
    // A stop while the last bands were written still keeps the file from appearing.
    if (stopRequested()) {
      abandon();
      return Fail(outcome, kScanStopped, "the scan was stopped while its image was written");
    }
    sink.Finish();
  } catch (const std::bad_alloc&) {
    abandon();
    return Fail(outcome, kScanNoMemory, "not enough memory for the image");
  } catch (const WriteError& error) {
    abandon();
    // A file whose open the user's stop cut short (a pipe that waited for its reader) is a stop.
    if (stopRequested()) return Fail(outcome, kScanStopped, "the scan was stopped before its file was open");
    outcome.writeFailed = true;
    return Fail(outcome, kScanAborted, error.what());
  } catch (const std::exception& error) {
    abandon();
    return Fail(outcome, kScanAborted, error.what());
  }
  outcome.result = kScanWritten;
  return outcome;
}

void FileSink::Begin(const ImageLayout& layout) { writer_ = OpenImageWriter(target_, format_, layout, options_); }

void FileSink::WriteRows(const BYTE* rows, int count, std::size_t stride) {
  for (int i = 0; i < count; ++i) writer_->WriteRow(rows + std::size_t(i) * stride);
}

void FileSink::Finish() {
  writer_->Commit();
  writer_.reset();
}

}  // namespace host
