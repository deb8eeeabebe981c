#include "app/ui/session/ui_session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "app/ui/routes/action_check.h"
#include "app/ui/session/auto_processing.h"
#include "app/ui/session/file_and_page_sink.h"
#include "driver/abi.h"
#include "host/modules/host_library.h"
#include "host/session/host_session.h"
#include "host/session/page_params.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/dos/device_stop.h"
#include "win16/messages.h"
#include "win16/user/snapshot.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace app::ui {
namespace {

constexpr const char* kHalftoneNote = "a halftone is only turned whole; not straightened or cropped";

using json = nlohmann::json;

constexpr const char* kBusy = "The scanner is busy.";

// The platform's reasons for refusing input, as the page words them.
RefusalCode CodeOf(win16::InputRefusal refusal) {
  switch (refusal) {
    case win16::InputRefusal::NotOnTop:
      return RefusalCode::NotOnTop;
    case win16::InputRefusal::Disabled:
      return RefusalCode::ControlDisabled;
    case win16::InputRefusal::NoSystemMenu:
      return RefusalCode::NoSystemMenu;
    case win16::InputRefusal::None:
    case win16::InputRefusal::Other:
      break;
  }
  return RefusalCode::None;
}

win16::UserAction ToUserAction(const ActionRequest& r) {
  const auto id = static_cast<INT16>(r.id);
  switch (r.kind) {
    case ActionKind::Click:
      return win16::Click(id);
    case ActionKind::Type:
      return win16::Type(id, r.text);
    case ActionKind::Focus:
      return win16::Focus(id);
    case ActionKind::Pick:
      return win16::Pick(id, static_cast<INT16>(r.index));
    case ActionKind::Scroll:
      return win16::Scroll(id, r.code, static_cast<INT16>(r.thumb));
    case ActionKind::Escape:
      return win16::Escape();
    case ActionKind::Enter:
      return win16::Enter();
    case ActionKind::Close:
      return win16::Close();
    case ActionKind::Answer:
      return win16::Answer(id);
  }
  return win16::Escape();
}

std::size_t ModalDepth(const json& snapshot) { return snapshot.value("modalStack", json::array()).size(); }

json WindowsNow() {
  json windows = json::parse(win16::SnapshotJson(), nullptr, false);
  return windows.is_discarded() ? json::object() : windows;
}

json PageState(std::uint64_t previewVersion, const host::PreviewImage& preview) {
  host::HostSession& session = host::Session();
  if (session.page.window == 0 || !IsWindow(session.page.window)) return nullptr;
  const host::PageParamsView params(session.page.params);
  const auto block = params.Read();
  if (!block) return nullptr;
  json page = {{"window", session.page.window},
               {"dialog", session.page.dialog},
               {"width", block->pageWidth},
               {"height", block->pageHeight}};
  const auto selection = session.selection ? session.selection : params.Selection();
  page["selection"] = selection ? json{{"left", selection->left},
                                       {"top", selection->top},
                                       {"right", selection->right},
                                       {"bottom", selection->bottom}}
                                : json(nullptr);
  page["preview"] = previewVersion != 0
                        ? json{{"version", previewVersion}, {"width", preview.width}, {"height", preview.height}}
                        : json(nullptr);
  return page;
}

}  // namespace

UiSession::UiSession(DialogOpener& dialogs, std::filesystem::path outputDir, std::string device)
    : dialogs_(dialogs),
      outputDir_(std::move(outputDir)),
      device_(std::move(device)),
      scanFiles_(outputDir_),
      document_(outputDir_, [this] { Republish(); }) {}

UiSession::~UiSession() { Shutdown(); }

void UiSession::Run() {
  win16::ScopedInputSource input(this);
  host::HostSession& session = host::Session();
  session.progress = [this](double fraction) { OnProgress(fraction); };
  session.stopRequested = [this] { return stop_.load() || closing_.load(); };
  // Every scan goes to its file and becomes a page of the session's document.
  FileAndPageSink::Hooks hooks;
  hooks.target = [this](const host::ImageLayout& layout) { return scanFiles_.TargetFor(layout); };
  hooks.refusePage = [this](const host::ImageLayout& layout) { return document_.WhyNoRoomFor(layout); };
  hooks.keep = [this](std::shared_ptr<const host::PageImage> page, const std::string& name) {
    document_.Append(std::move(page), name, std::exchange(scanNote_, {}), scanHalftone_);
  };
  hooks.notKept = [this](const std::string& reason) {
    document_.NotKept(reason);
    Notice("the scan was saved, but it was not added to the document: " + reason);
  };
  auto files = std::make_shared<FileAndPageSink>(std::move(hooks), session.writerOptions);
  session.scanSink = std::make_shared<AutoProcessingSink>(
      std::move(files),
      [this] {
        host::processing::Steps steps = StepsOf(autoChoices_);
        scanHalftone_ = ScanIsHalftone();
        scanNote_.clear();
        if (scanHalftone_ && (steps.deskew || steps.cropAuto)) {
          steps.deskew = steps.cropAuto = false;
          scanNote_ = kHalftoneNote;
        }
        return steps;
      },
      [this](const host::processing::Outcome& outcome) {
        for (const std::string& note : outcome.notes) scanNote_ += (scanNote_.empty() ? "" : "; ") + note;
        if (outcome.blank) Notice("the scan was blank and left out; no file was written");
      });
  // A stop holds the device's reads only until the driver has let go of the scanner: a prescan's
  // dialog stays open and talks to the scanner again, and replies left unread would be taken for
  // the answers to the next questions.
  std::function<void(HWND, const host::ScanOutcome&)> told = session.scanFailed;
  session.scanFailed = [this, told](HWND dialog, const host::ScanOutcome& outcome) {
    if (told) told(dialog, outcome);
    if (stop_) EndStop();
  };
  WatchDevice();
  Settle();
  // The first page tells of a scanner that is not there before anybody opens a dialog.
  if (!dialogs_.ProbeDevice() && deviceTrouble_.empty() && !closing_) deviceTrouble_ = "silent";
  deviceProbed_ = true;
  Settle();
  while (std::optional<UiWork> work = queue_.Take()) {
    if (const auto* job = std::get_if<UiJob>(&*work)) {
      RunJob(*job);
    } else {
      Notice("no dialog is open, so the action went nowhere", RefusalCode::NoDialog);
    }
    Settle();
  }
  session.progress = nullptr;
  session.stopRequested = nullptr;
  session.scanSink = nullptr;
  session.scanFailed = told;
  win16::SetDeviceTrace(nullptr);
}

// A scanner that cannot be opened, fails a transfer or sends nothing at all within the read timeout
// is what the page explains with a word on -d; short replies are ordinary and say nothing.
void UiSession::WatchDevice() {
  win16::SetDeviceTrace([this](const win16::DeviceTraceEvent& event) {
    if (event.operation == win16::DeviceOperation::Open && event.result != 0) {
      deviceTrouble_ = "open";
    } else if ((event.operation == win16::DeviceOperation::Read || event.operation == win16::DeviceOperation::Write) &&
               (event.result < 0 || (event.result == 0 && event.requested > 0)) && !win16::DeviceReadsCancelled()) {
      // A read cut off by Stop says nothing about the scanner.
      if (deviceTrouble_.empty()) deviceTrouble_ = "silent";
    }
  });
}

void UiSession::EndStop() {
  stop_ = false;
  if (!closing_) win16::ResumeDeviceReads();
}

void UiSession::Shutdown() {
  closing_ = true;
  win16::CancelDeviceReads();  // a read waiting on a silent line ends now
  queue_.Close();
  published_.Close();
  document_.Shutdown();
}

// A change of the document (from a request or the saver) reaches the page with the next state
// published; one empty job wakes the thread of the windows for it when nothing else would.
void UiSession::Republish() {
  if (republishing_.exchange(true)) return;
  if (!queue_.Post([this] { republishing_ = false; })) republishing_ = false;
}

void UiSession::RunJob(const UiJob& job) {
  try {
    job();
  } catch (const std::exception& error) {
    Notice(error.what());
  }
}

std::optional<win16::UserAction> UiSession::Next() {
  for (;;) {
    Settle();
    std::optional<UiWork> work = queue_.Take();
    if (!work) return std::nullopt;
    if (const auto* job = std::get_if<UiJob>(&*work)) {
      RunJob(*job);
      continue;
    }
    const auto& request = std::get<ActionRequest>(*work);
    // The page judged an older picture of the windows; judge again against the windows as they are.
    const json snapshot = WindowsNow();
    const ActionVerdict verdict = JudgeAction(snapshot, request);
    const win16::UserAction action = ToUserAction(request).To(static_cast<HWND>(verdict.modal));
    if (verdict.refusal) {
      Notice(win16::Describe(ToUserAction(request)) + " was not taken: " + *verdict.refusal, verdict.code);
      continue;
    }
    Notice("");
    const std::string starts = ScanKindOf(snapshot, verdict.modal, request);
    if (!starts.empty()) {
      runningKind_ = starts;
      scanDepth_ = ModalDepth(snapshot);
      if (starts == "scan") {
        scanFiles_.BeginScan();
        host::Session().lastScan.reset();
        outcomeTold_ = false;
      }
      stop_ = false;
      win16::ResumeDeviceReads();
      fraction_ = 0;
      progressThrottle_.Restart();
    }
    // An answer to a scan's own message box lets the scan go on.
    scanning_ = scanDepth_ != 0;
    if (scanning_) Publish(true);
    return action;
  }
}

void UiSession::Settle() {
  // Settled means waiting for work: whatever ran is over or waits for an answer.
  scanning_ = false;
  // A refusal by the window manager itself (its state moved on between judging and dispatch).
  const auto& log = win16::InputLog();
  if (!log.empty() && !log.back().taken && log.size() != seenLog_) {
    Notice(win16::Describe(log.back().action) + " was not taken: " + log.back().reason, CodeOf(log.back().refusal));
  }
  seenLog_ = log.size();
  scanFiles_.TakeWrittenScans(host::Session().lastScan);
  published_.TakePreview(*host::Session().preview);
  TellScanOutcome();
  // Back at the depth where the scan began, or above it: the scan is over. Deeper, a message box of
  // the scan waits for its answer.
  if (scanDepth_ != 0 && ModalDepth(WindowsNow()) <= scanDepth_) {
    scanDepth_ = 0;
    runningKind_.clear();
  }
  Publish(false);
}

// The driver's message says only that the scan was aborted; the page says why, beside it.
void UiSession::TellScanOutcome() {
  const std::optional<host::ScanOutcome>& scan = host::Session().lastScan;
  if (outcomeTold_ || !scan) return;
  outcomeTold_ = true;
  if (scan->result != host::kScanWritten && scan->result != host::kScanStopped && !scan->reason.empty()) {
    Notice("the scan was not saved: " + scan->reason);
  }
}

void UiSession::OnProgress(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  if (progressThrottle_.Due(fraction_, ProgressThrottle::Clock::now())) Publish(true);
}

void UiSession::Publish(bool busy) {
  json state;
  state["windows"] = WindowsNow();
  // The mode of the next scan decides which formats can hold it, and so the name it takes.
  const std::optional<int> depth = NextScanDepth(state["windows"]);
  scanFiles_.AimNextScan(depth);
  const ScanFiles::Listing listing = scanFiles_.List();
  json files = json::array();
  for (const WrittenScan& scan : listing.files) {
    files.push_back({{"name", scan.name},
                     {"path", scan.path.string()},
                     {"width", scan.width},
                     {"height", scan.height},
                     {"dpi", scan.dpi},
                     {"serial", scan.serial}});
  }
  state["files"] = std::move(files);
  state["lastFile"] = listing.files.empty() ? json(nullptr) : json(listing.files.back().name);
  const AutoChoices& choices = autoChoices_;
  state["output"] = {{"directory", outputDir_.string()},
                     {"format", host::ImageFormatName(listing.naming.format)},
                     {"pattern", listing.naming.pattern},
                     {"formats", OfferedFormatNames()},
                     {"next", listing.next},
                     {"processing",
                      {{"deskew", choices.deskew},
                       {"autoRotate", choices.autoRotate},
                       {"crop", choices.crop},
                       {"skipBlank", choices.skipBlank}}}};
  json unfit = json::array();
  for (const host::ImageFormat format : host::kImageFormats) {
    const auto why = depth ? WhyFormatCannotHold(format, *depth) : std::nullopt;
    if (why) unfit.push_back({{"format", host::ImageFormatName(format)}, {"reason", *why}});
  }
  const host::ImageFormat chosen = listing.naming.format;
  state["output"]["depth"] = depth ? json(*depth) : json(nullptr);
  state["output"]["effective"] = host::ImageFormatName(depth ? FormatForScan(chosen, *depth) : chosen);
  state["output"]["unfit"] = std::move(unfit);
  state["document"] = document_.State();
  state["page"] = PageState(published_.PreviewVersion(), *host::Session().preview);
  state["progress"] =
      busy && !runningKind_.empty() ? json{{"kind", runningKind_}, {"fraction", fraction_}} : json(nullptr);
  state["busy"] = busy;
  state["dialogOpen"] = dialogOpen_.load();
  state["notice"] = notice_;
  if (noticeCode_ != RefusalCode::None) state["noticeCode"] = CodeName(noticeCode_);
  state["device"] = {{"path", device_.empty() ? json(nullptr) : json(device_)},
                     {"trouble", deviceTrouble_.empty() ? json(nullptr) : json(deviceTrouble_)},
                     {"probed", deviceProbed_}};
  published_.Publish(std::move(state));
}

void UiSession::Notice(std::string text, RefusalCode code) {
  notice_ = std::move(text);
  noticeCode_ = code;
}

// Whether the scan the settings dialog makes is one of the halftones, whose dots survive only being
// turned whole. The mode combo box lists the modes in their order: line art, four halftones, gray.
bool UiSession::ScanIsHalftone() const {
  const HWND dialog = host::Session().page.dialog;
  if (dialog == 0 || !IsWindow(dialog)) return false;
  const LRESULT mode = SendDlgItemMessage(dialog, driver::kScanModeCombo, CB_GETCURSEL, 0, LPARAM{0});
  return mode >= 1 && mode <= 4;
}

// The depth the settings dialog shows chosen for the next scan; nothing while no dialog shows one
// (one that is still being set up, behind a message of its own, shows nothing yet).
std::optional<int> UiSession::NextScanDepth(const json& windows) const {
  const host::HostSession& session = host::Session();
  if (session.page.window == 0 || !IsWindow(session.page.window)) return std::nullopt;
  const json list = windows.value("windows", json::array());
  const bool shown = std::any_of(list.begin(), list.end(), [&](const json& w) {
    return w.value("handle", 0u) == session.page.dialog && w.value("visible", false);
  });
  if (!shown) return std::nullopt;
  const std::optional<INT16> bits = host::PageParamsView(session.page.params).BitsPerPixel();
  if (!bits || (*bits != 1 && *bits != 8)) return std::nullopt;
  return int(*bits);
}

std::string UiSession::CurrentState() { return published_.Latest().state; }

std::optional<Refusal> UiSession::SubmitAction(const ActionRequest& action) {
  if (closing_) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  if (scanning_) return Refusal{409, kBusy, RefusalCode::Busy};
  const json state = json::parse(published_.Latest().state, nullptr, false);
  const json windows = state.is_object() ? state.value("windows", json::object()) : json::object();
  const ActionVerdict verdict = JudgeAction(windows, action);
  if (verdict.refusal) return Refusal{409, *verdict.refusal, verdict.code};
  // Refused from now on, not only once the scan has begun: a second click must not wait in the
  // queue for the scan to end and then land on whatever is open by then.
  // The check and the claim are one step, so that of two clicks at once only one is the scan's.
  bool idle = false;
  if (!ScanKindOf(windows, verdict.modal, action).empty() && !scanning_.compare_exchange_strong(idle, true)) {
    return Refusal{409, kBusy, RefusalCode::Busy};
  }
  if (!queue_.Post(action)) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  return std::nullopt;
}

std::optional<Refusal> UiSession::OpenDialog(std::string_view dialog) {
  if (closing_) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  const bool settings = dialog == "settings";
  if (!settings && dialog != "hardware") return Refusal{400, "unknown dialog"};
  if (scanning_) return Refusal{409, kBusy, RefusalCode::Busy};
  if (dialogOpen_.exchange(true)) return Refusal{409, "a dialog is open already", RefusalCode::DialogOpen};
  const bool posted = queue_.Post([this, settings] {
    // A stop that came as a scan was ending found no loop to end; it must not hold this dialog.
    EndStop();
    deviceTrouble_.clear();
    std::optional<std::string> failure;
    try {
      failure = settings ? dialogs_.RunSettingsDialog() : dialogs_.RunHardwareDialog();
    } catch (...) {
      dialogOpen_ = false;
      throw;
    }
    dialogOpen_ = false;
    if (failure) Notice(*failure);
  });
  if (!posted) {
    dialogOpen_ = false;
    return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  }
  return std::nullopt;
}

std::optional<Refusal> UiSession::SetSelection(const PageRect& selection) {
  if (closing_) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  if (scanning_) return Refusal{409, kBusy, RefusalCode::Busy};
  const json state = json::parse(published_.Latest().state, nullptr, false);
  if (!state.is_object() || !state.contains("page") || state.at("page").is_null()) {
    return Refusal{409, "no page window is open"};
  }
  // Like any input, the mouse reaches the page window only while its dialog is the one on top.
  const auto pageDialog = state.at("page").value("dialog", 0u);
  if (state.value("windows", json::object()).value("modal", 0u) != pageDialog) {
    return Refusal{409, "the page window takes no input while another window is on top", RefusalCode::WindowOnTop};
  }
  const bool posted = queue_.Post([this, selection] {
    host::HostSession& session = host::Session();
    const auto block = host::PageParamsView(session.page.params).Read();
    if (session.page.window == 0 || !IsWindow(session.page.window) || !block) {
      Notice("the page window closed before the selection arrived");
      return;
    }
    if (win16::ActiveModalWindow() != session.page.dialog) {
      Notice("the selection was not taken: another window is on top of the page window", RefusalCode::WindowOnTop);
      return;
    }
    // The selection stays on the page, as a mouse on the page window could not leave it.
    const auto clampTo = [](int value, int high) { return static_cast<INT16>(std::clamp(value, 0, high)); };
    host::PageRect rect{clampTo(selection.left, block->pageWidth), clampTo(selection.top, block->pageHeight),
                        clampTo(selection.right, block->pageWidth), clampTo(selection.bottom, block->pageHeight)};
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
      Notice("the selection lies outside the page");
      return;
    }
    session.selection = rect;
    if (session.selectionChanged) session.selectionChanged();
  });
  if (!posted) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  return std::nullopt;
}

std::optional<Refusal> UiSession::RequestStop() {
  const json state = json::parse(published_.Latest().state, nullptr, false);
  if (!state.is_object() || !state.value("busy", false)) return Refusal{409, "no scan is running", RefusalCode::NoScan};
  stop_ = true;
  win16::CancelDeviceReads();  // the scan stops within moments, even on a silent line
  return std::nullopt;
}

std::optional<Refusal> UiSession::SetScanNaming(std::string_view format, std::string_view pattern) {
  if (closing_) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  const auto chosen = host::ImageFormatFromName(format);
  const auto offered = OfferedFormatNames();
  if (!chosen || std::find(offered.begin(), offered.end(), format) == offered.end()) {
    return Refusal{400, "unknown format \"" + std::string(format) + "\""};
  }
  if (auto problem = CheckNamePattern(pattern)) return Refusal{400, *problem};
  ScanNaming naming{*chosen, std::string(pattern)};
  const bool posted = queue_.Post([this, naming] { scanFiles_.SetNaming(naming); });
  if (!posted) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  return std::nullopt;
}

std::optional<Refusal> UiSession::SetAutoProcessing(const AutoChoices& choices) {
  if (closing_) return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  // Taken in turn with the actions, so a scan clicked after the change makes it and one before does not.
  if (!queue_.Post([this, choices] { autoChoices_ = choices; })) {
    return Refusal{503, "dozscan is shutting down", RefusalCode::ShuttingDown};
  }
  return std::nullopt;
}

std::optional<std::string> UiSession::PreviewPng() { return published_.PreviewPng(); }

std::optional<std::filesystem::path> UiSession::WrittenFile(std::string_view name) { return scanFiles_.Find(name); }

bool UiSession::IsWrittenFile(std::string_view name, dev_t device, ino_t inode) {
  return scanFiles_.IsWritten(name, device, inode);
}

}  // namespace app::ui
