// TOVRASCA's scan, prescan, selection and setup operations.
#include <algorithm>
#include <cstring>

#include "host/modules/host_library.h"
#include "host/session/geometry.h"
#include "host/session/host_session.h"
#include "host/session/page_params.h"
#include "host/session/preview_image.h"
#include "host/session/scan_loop.h"
#include "win16/kernel/selector.h"

namespace host {
namespace {

ScanLoopOptions LoopOptions(std::optional<double> dpi) {
  ScanLoopOptions options;
  options.maxBandBytes = Session().maxBandBytes;
  options.progress = Session().progress;
  options.stopRequested = Session().stopRequested;
  options.dpi = dpi;
  return options;
}

ScanOutcome NoDriver() {
  ScanOutcome outcome;
  outcome.result = kScanAborted;
  outcome.reason = "the driver's scan entry points are missing";
  return outcome;
}

}  // namespace

INT16 PageResolution() {
  const std::optional<INT16> value = PageParamsView(Session().page.params).Resolution();
  return value.value_or(100);
}

INT16 PageScale() {
  const std::optional<INT16> value = PageParamsView(Session().page.params).Scale();
  return value.value_or(100);
}

namespace {

INT16 RunHostScan(HWND dialog, FARADDR resultWord) {
  HostSession& session = Session();
  const std::optional<ScanEntryPoints> driver = FindScanEntryPoints(DriverInstance());
  ScanOutcome outcome;
  if (!driver) {
    outcome = NoDriver();
  } else if (session.scanSink) {
    // The sink may end the session's use of it while the scan runs; the scan keeps it alive.
    std::shared_ptr<LineSink> sink = session.scanSink;
    outcome = RunScanLoop(*driver, dialog, *sink, LoopOptions(EffectiveDpi(PageResolution(), PageScale())));
  } else if (!session.scanTarget) {
    outcome.result = kScanAborted;
    outcome.reason = "no output file was given";
  } else {
    FileSink sink(session.scanTarget->output, session.scanTarget->format, session.writerOptions);
    outcome = RunScanLoop(*driver, dialog, sink, LoopOptions(EffectiveDpi(PageResolution(), PageScale())));
  }
  // The word is the host's: 1 tells whoever opened the dialog that an image was written.
  if (outcome.result == kScanWritten) {
    if (auto* word = win16::ResolveFar<INT16>(resultWord)) *word = 1;
  }
  session.lastScan = outcome;
  if (outcome.result != kScanWritten && session.scanFailed) session.scanFailed(dialog, outcome);
  return outcome.result;
}

}  // namespace

INT16 HOSTSCAN(HWND dialog, FARADDR resultWord) { return RunHostScan(dialog, resultWord); }

namespace {

INT16 RunHostPrescan(HWND dialog) {
  HostSession& session = Session();
  const std::optional<ScanEntryPoints> driver = FindScanEntryPoints(DriverInstance());
  ScanOutcome outcome;
  if (!driver) {
    outcome = NoDriver();
  } else {
    // The driver takes the page window's selection when it starts the scan; the preview is of the
    // whole page, so the page window offers the whole page for as long as the prescan runs.
    const std::optional<PageRect> userSelection = session.selection;
    if (const std::optional<PageWindowParams> params = PageParamsView(session.page.params).Read()) {
      session.selection = PageRect{0, 0, static_cast<INT16>(params->pageWidth), static_cast<INT16>(params->pageHeight)};
    }
    PreviewSink sink(*session.preview);
    ScanLoopOptions options = LoopOptions(EffectiveDpi(PageResolution(), PageScale()));
    // The page window shows the preview's picture; it is filled on this thread, as it is shown.
    options.writeBeside = false;
    outcome = RunScanLoop(*driver, dialog, sink, options);
    session.selection = userSelection;
  }
  session.lastPrescan = outcome;
  if (outcome.result != kScanWritten && session.scanFailed) session.scanFailed(dialog, outcome);
  return outcome.result;
}

}  // namespace

INT16 HOSTPRESCAN(HWND dialog) { return RunHostPrescan(dialog); }

INT16 HOSTGETRECT(FARADDR rectangle) {
  const std::optional<PageRect>& selection = Session().selection;
  if (!selection) return 0;
  auto* target = static_cast<PageRect*>(win16::ResolveFarAddress(rectangle, sizeof(PageRect)));
  if (target == nullptr) return 0;
  std::memcpy(target, &*selection, sizeof(PageRect));
  return 1;
}

namespace {

INT16 TakeSelection(FARADDR rectangle) {
  const auto* source = static_cast<const PageRect*>(win16::ResolveFarAddress(rectangle, sizeof(PageRect)));
  if (source == nullptr) return 0;
  PageRect rect;
  std::memcpy(&rect, source, sizeof rect);
  Session().selection = rect;
  if (Session().selectionChanged) Session().selectionChanged();
  return 1;
}

}  // namespace

INT16 HOSTSETRECT(FARADDR rectangle) { return TakeSelection(rectangle); }

INT16 HOSTINITDRIVER(INT16 valueA, INT16 valueB) {
  HostSession& session = Session();
  session.driverAttached = true;
  session.hostValueA = valueA;
  session.hostValueB = valueB;
  return 1;
}

INT16 HOSTRECTTOPIXELS(INT16* pixels, const INT16* rectangle) {
  if (pixels == nullptr || rectangle == nullptr) return 0;
  PageRect tenths;
  std::memcpy(&tenths, rectangle, sizeof tenths);
  const PageRect result = RectToPixels(tenths, PageResolution(), PageScale());
  std::memcpy(pixels, &result, sizeof result);
  return 1;
}

namespace {

INT16 WriteSetup(const char* modelName, const char* setupText) {
  if (modelName == nullptr || setupText == nullptr || !Session().store) return 0;
  Session().store->WriteSetup(std::string(modelName, strnlen(modelName, 16)), setupText);
  return 1;
}

}  // namespace

INT16 HOSTWRITESETUP(const char* modelName, const char* setupText) { return WriteSetup(modelName, setupText); }

namespace {

INT16 ReadSetup(const char* modelName, char* buffer, INT16 size) {
  if (modelName == nullptr || buffer == nullptr || size <= 0 || !Session().store) return 0;
  const std::optional<std::string> text = Session().store->ReadSetup(std::string(modelName, strnlen(modelName, 16)));
  if (!text) return 0;
  // The whole buffer is written: the driver decodes a fixed number of digits, and a stored text
  // shorter than that must not leave it reading what the buffer held before.
  std::memset(buffer, 0, std::size_t(size));
  const std::size_t n = std::min<std::size_t>(text->size(), std::size_t(size) - 1);
  text->copy(buffer, n);
  return 1;
}

}  // namespace

INT16 HOSTREADSETUP(const char* modelName, char* buffer, INT16 size) { return ReadSetup(modelName, buffer, size); }

INT16 HOSTEXITDRIVER() {
  HostSession& session = Session();
  session.driverAttached = false;
  session.page = PageWindowState{};
  session.selectionChanged = nullptr;
  return 0;
}

}  // namespace host
