#include "host/scan_loop.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>

#include "win16/kernel/module.h"

namespace host {
namespace {

// The driver reads one device line of up to 65535 bytes at each line position and may widen it to
// twice that. It never compares that with the host's line, so the last line of a band could reach
// this far past the band; the slack keeps a scanner that reports a longer line than the host
// computed from writing outside the buffer.
constexpr std::size_t kDeviceLineSlack = 2 * 65535 + 1;

constexpr std::size_t kMinBands = 32;

struct ExitOnLeave {
  const ScanEntryPoints& driver;
  ~ExitOnLeave() { driver.exit(); }
};

ScanOutcome Fail(ScanOutcome outcome, INT16 result, std::string reason) {
  outcome.result = result;
  outcome.reason = std::move(reason);
  return outcome;
}

}  // namespace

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
  auto abandon = [&] {
    if (begun) sink.Abandon();
  };

  std::memset(&outcome.descriptor, 0, sizeof outcome.descriptor);
  if (driver.start(owner, &outcome.descriptor) != 1) return Fail(outcome, kScanAborted, "the scanner did not start");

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

  // SCANNERREAD takes a 16-bit count of lines. A page is read in at least kMinBands bands, so
  // progress moves and a stop request is seen while a small image is read as well.
  const std::size_t heightLines = std::size_t(d.height);
  const std::size_t fairShare = (heightLines + kMinBands - 1) / kMinBands;
  const std::size_t bandLines = std::clamp<std::size_t>(std::min(options.maxBandBytes / lineBytes, fairShare), 1,
                                                        std::min<std::size_t>(heightLines, 0x7FFF));
  const std::size_t bandBytes = bandLines * lineBytes;
  std::unique_ptr<BYTE[]> band(new (std::nothrow) BYTE[bandBytes + kDeviceLineSlack]);
  if (!band) return Fail(outcome, kScanNoMemory, "not enough memory for the scan buffer");
  outcome.bufferBytes = bandBytes + kDeviceLineSlack;

  try {
    sink.Begin(layout);
    begun = true;
    std::int64_t remaining = d.height;
    while (remaining > 0) {
      if (options.stopRequested && options.stopRequested()) {
        abandon();
        return Fail(outcome, kScanStopped, "stopped");
      }
      const int lines = static_cast<int>(std::min<std::int64_t>(remaining, std::int64_t(bandLines)));
      // A scanner that runs out of data leaves the rest of a band untouched; white is what an
      // empty platen would have given, where stale lines of the last band would be wrong.
      std::memset(band.get(), 0xFF, bandBytes);
      if (driver.read(band.get(), static_cast<INT16>(lines)) < 0) {
        abandon();
        return Fail(outcome, kScanAborted, "reading the image failed");
      }
      sink.WriteRows(band.get(), lines, lineBytes);
      remaining -= lines;
      outcome.linesDelivered += lines;
      if (options.progress) options.progress(double(outcome.linesDelivered) / double(d.height));
    }
    sink.Finish();
  } catch (const std::bad_alloc&) {
    abandon();
    return Fail(outcome, kScanNoMemory, "not enough memory for the image");
  } catch (const WriteError& error) {
    abandon();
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
