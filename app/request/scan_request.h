// What a scan's options make, once and before anything talks to a scanner: the settings record
// (read from --config or --preset and encoded for the driver once), the scanner to use, where the
// pages go and in which format, what is done to each page, and the checks a scan must pass first.
// `scan` runs one; its listing (-A), `config`, `preset save`, `prescan` and `info` take the part
// they need of it, so an option they share means the same in each.
#pragma once

#include <functional>
#include <string>

#include "app/options/device_choice.h"
#include "app/options/document_options.h"
#include "app/options/processing_options.h"
#include "app/options/settings_options.h"
#include "app/record/settings_record.h"
#include "host/images/image_writer.h"
#include "host/processing/processing_module.h"

namespace host {
class SettingsStore;
}

namespace app {

// The options of `dozscan scan` that decide what is scanned and where it goes.
struct ScanOptions {
  SettingsOptions settings;
  DeviceChoice device;
  std::string output = "scan.png";
  bool outputGiven = false;
  std::string format;  // empty: from the extension
  host::WriterOptions writer;
  DocumentOptions document;
  ProcessingOptions processing;
};

// The options of `dozscan prescan`: the scanner, and the file the preview goes to.
struct PreviewOptions {
  DeviceChoice device;
  std::string output = "prescan.png";
  std::string format;  // empty: from the extension
  host::WriterOptions writer;
};

struct ScanRequest {
  SettingsRecord record;      // not of MakePreviewRequest and MakeDeviceRequest
  std::string configuration;  // the record as the driver restores it
  DeviceChoice device;
  DocumentPlan plan;                   // MakeScanRequest and MakePreviewRequest only
  host::processing::Steps processing;  // not of MakeSettingsRequest
};

using Warning = std::function<void(const std::string&)>;

// The record of the settings options and its configuration string; what `config` prints.
// Throws UsageError as BuildSettingsRecord does.
ScanRequest MakeSettingsRequest(const SettingsOptions& settings, host::SettingsStore* store, const Warning& warn);

// All a scan needs. Throws UsageError, in this order: options of the built-in scanner beside a
// device, a record that cannot be, a selection off the platen, a document that cannot be made as
// asked, page processing the mode would not survive. A stored set's damaged processing is a
// warning.
ScanRequest MakeScanRequest(const ScanOptions& options, host::SettingsStore* store, const Warning& warn);

// What `scan -A` lists against the scanner's ranges: the settings, the device and the page
// processing, nothing of the output, which the listing writes none of. Throws UsageError as
// MakeSettingsRequest and for page processing the mode would not survive.
ScanRequest MakeListingRequest(const ScanOptions& options, host::SettingsStore* store, const Warning& warn);

// What `preset save` stores: the record, and the steps the options ask for. A set keeps only its
// own steps, not those of the set named by --preset.
ScanRequest MakePresetRequest(const SettingsOptions& settings, const ProcessingOptions& processing,
                              host::SettingsStore* store, const Warning& warn);

// What `prescan` writes: the device, and the plan of the preview's one gray page, with -o and
// --format read as a scan reads them. Throws UsageError as MakeScanRequest does for the device and
// the output. The preview is taken with the settings the driver holds, so no record is made.
ScanRequest MakePreviewRequest(const PreviewOptions& options);

// What `info` talks to: the device, checked as MakeScanRequest checks it.
ScanRequest MakeDeviceRequest(const DeviceChoice& device);

// Why the request's first page cannot be written (the destination, a format whose library is
// missing); empty when it can. Not a usage error: the command line was right.
std::string OutputProblem(const ScanRequest& request);

}  // namespace app
