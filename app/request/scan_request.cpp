/*
 * Assembles one ScanRequest per command out of shared pieces. MakeSettingsRequest builds the
 * record and its configuration string and is the base of the scan, listing and preset requests;
 * MakeDeviceRequest checks the device and is the base of the preview. PlanDocument and
 * PlanProcessing then add what each command needs. Problems in the options surface as exceptions
 * while the request is made, whereas OutputProblem is asked of a finished request and returns
 * text.
 */
#include "app/request/scan_request.h"

#include "app/request/scan_limits.h"
#include "host/files/atomic_file.h"

namespace app {
namespace {

constexpr INT16 kGrayMode = 5;

// A stored set's steps with the options on top.
host::processing::Steps PlanScanProcessing(const ScanOptions& options, const SettingsRecord& record,
                                           host::SettingsStore* store, const Warning& warn) {
  // The mode comes from the finished record, so the steps are planned for the mode that will be
  // scanned, whichever option set it.
  return PlanProcessing(options.processing, record.mode, StoredProcessing(options.settings, store, warn));
}

// -o, --format and --png-compression, the same for every command that writes a file.
PlanInput OutputInput(const std::string& output, const std::string& format, const host::WriterOptions& writer,
                      int bitsPerPixel) {
  PlanInput input;
  input.output = output;
  input.format = format;
  input.bitsPerPixel = bitsPerPixel;
  input.writer = writer;
  return input;
}

}  // namespace

ScanRequest MakeSettingsRequest(const SettingsOptions& settings, host::SettingsStore* store, const Warning& warn) {
  ScanRequest request;
  request.record = BuildSettingsRecord(settings, store, warn);
  // Encoded from the record just built, so the two agree; a later change to the record would need
  // the string made again.
  request.configuration = EncodeConfiguration(request.record);
  return request;
}

ScanRequest MakeScanRequest(const ScanOptions& options, host::SettingsStore* store, const Warning& warn) {
  CheckDeviceChoice(options.device);
  ScanRequest request = MakeSettingsRequest(options.settings, store, warn);
  const SettingsRecord& record = request.record;
  // Runs before PlanDocument, so a selection off the platen is reported ahead of trouble with the
  // document.
  if (auto problem = CheckSelectionOnPlaten({record.left, record.top, record.right, record.bottom})) {
    throw UsageError(*problem);
  }
  request.device = options.device;
  // Mode 5 is planned with 8 bits per pixel, every other mode with 1.
  PlanInput planInput = OutputInput(options.output, options.format, options.writer, record.mode == kGrayMode ? 8 : 1);
  planInput.outputGiven = options.outputGiven;
  // Pictures stand only on the built-in scanner's glass; a device's pages come as they come.
  planInput.pictures = options.device.path.empty() ? static_cast<int>(options.device.image.size()) : 0;
  request.plan = PlanDocument(options.document, planInput);
  request.processing = PlanScanProcessing(options, record, store, warn);
  return request;
}

ScanRequest MakeListingRequest(const ScanOptions& options, host::SettingsStore* store, const Warning& warn) {
  ScanRequest request = MakeSettingsRequest(options.settings, store, warn);
  request.device = options.device;
  request.processing = PlanScanProcessing(options, request.record, store, warn);
  return request;
}

ScanRequest MakePresetRequest(const SettingsOptions& settings, const ProcessingOptions& processing,
                              host::SettingsStore* store, const Warning& warn) {
  ScanRequest request = MakeSettingsRequest(settings, store, warn);
  request.processing = PlanProcessing(processing, request.record.mode);
  return request;
}

ScanRequest MakePreviewRequest(const PreviewOptions& options) {
  ScanRequest request = MakeDeviceRequest(options.device);
  // The preview is gray, and one page whatever pictures lie on the glass.
  request.plan = PlanDocument(DocumentOptions{}, OutputInput(options.output, options.format, options.writer, 8));
  return request;
}

ScanRequest MakeDeviceRequest(const DeviceChoice& device) {
  CheckDeviceChoice(device);
  ScanRequest request;
  request.device = device;
  return request;
}

std::string OutputProblem(const ScanRequest& request) {
  // Page 1 stands for the whole run. The destination is tried first, and a problem there is
  // returned without asking about the format.
  if (std::string problem = host::CheckWritableDestination(request.plan.PathOfPage(1)); !problem.empty()) {
    return problem;
  }
  return host::CheckFormatAvailable(request.plan.format);
}

}  // namespace app
