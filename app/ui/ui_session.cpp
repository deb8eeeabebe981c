/*
 * Runs the emulated dialogs on one thread and connects them to requests that come from others.
 * Request threads judge an action against the last published state and post it to a queue. The
 * session thread, in Run() or nested in a dialog's call to Next(), takes the work, judges actions
 * again and lets the dialog act. Settle() and OnProgress() publish the resulting state through the
 * feed. Windows and the host session are touched only on the session thread; the file list, the
 * preview picture and its version are shared under a mutex, the stop and closing flags without it.
 */
#include "app/ui/ui_session.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/ui/action_check.h"
#include "app/ui/png_encoder.h"
#include "driver/abi.h"
#include "host/host_session.h"
#include "host/numbered_files.h"
#include "host/page_params.h"
#include "win16/messages.h"
#include "win16/user/snapshot.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace app::ui {
namespace {

using json = nlohmann::json;

// Progress is published at most once per this fraction, so a page is not flooded by a long scan.
constexpr double kProgressStep = 0.01;
constexpr std::size_t kBandBytes = 16 * 1024;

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
  // Reached only by a value outside the cases above.
  return win16::Escape();
}

// What a taken action starts in the settings dialog: a scan, a prescan, or neither.
std::string ScanKindOf(const json& snapshot, unsigned modal, const ActionRequest& action) {
  // Only the window on top counts, and only if it is the settings dialog. Enter is taken as a scan
  // like a click on OK. An empty result means that no progress is shown for the action.
  for (const json& w : snapshot.value("windows", json::array())) {
    if (w.value("handle", 0u) != modal) continue;
    if (w.value("template", 0u) != driver::kSettingsDialogId) return "";
    if (action.kind == ActionKind::Click && action.id == driver::kPrescanButton) return "prescan";
    if ((action.kind == ActionKind::Click && action.id == IDOK) || action.kind == ActionKind::Enter) return "scan";
  }
  return "";
}

// Falls back to an empty object because callers use value(), which throws on anything that is not
// an object.
json WindowsNow() {
  json windows = json::parse(win16::SnapshotJson(), nullptr, false);
  return windows.is_discarded() ? json::object() : windows;
}

json PageState(std::uint64_t previewVersion, const host::PreviewImage& preview) {
  host::HostSession& session = host::Session();
  // The stored handle may outlast its window, so a nonzero value alone does not prove that the
  // page is open.
  if (session.page.window == 0 || !IsWindow(session.page.window)) return nullptr;
  const host::PageParamsView params(session.page.params);
  const auto block = params.Read();
  if (!block) return nullptr;
  json page = {{"window", session.page.window},
               {"dialog", session.page.dialog},
               {"width", block->pageWidth},
               {"height", block->pageHeight}};
  // A selection made by the user goes before the one in the dialog's parameters.
  const auto selection = session.selection ? session.selection : params.Selection();
  page["selection"] = selection ? json{{"left", selection->left},
                                       {"top", selection->top},
                                       {"right", selection->right},
                                       {"bottom", selection->bottom}}
                                : json(nullptr);
  // Version 0 means that no prescan has been encoded yet.
  page["preview"] = previewVersion != 0
                        ? json{{"version", previewVersion}, {"width", preview.width}, {"height", preview.height}}
                        : json(nullptr);
  return page;
}

}  // namespace

// The folder was moved out of the parameter, so scans_ reads the member, which must be declared
// before it to be ready in time.
UiSession::UiSession(DialogOpener& dialogs, std::filesystem::path outputDir)
    : dialogs_(dialogs),
      outputDir_(std::move(outputDir)),
      scans_(std::make_shared<host::NumberedFiles>(outputDir_, "scan-", ".png")) {}

// This only signals the end and does not wait, so Run() must have returned before the session is
// destroyed.
UiSession::~UiSession() { Shutdown(); }

// Blocks the calling thread until the queue yields no more work. While a dialog is open, control
// stays inside RunJob(), and the dialog asks this object for input through Next(). An action that
// arrives in the loop below therefore found no dialog to take it.
void UiSession::Run() {
  win16::ScopedInputSource input(this);
  host::HostSession& session = host::Session();
  session.progress = [this](double fraction) { OnProgress(fraction); };
  session.stopRequested = [this] { return stop_.load() || closing_.load(); };
  // Smaller bands than the command line's: the page shows progress and takes Stop once per band.
  session.maxBandBytes = kBandBytes;
  AimNextScan();
  // Publishes a first state before any work arrives, so that early requests have something to be
  // judged against.
  Settle();
  while (std::optional<UiWork> work = queue_.Take()) {
    if (const auto* job = std::get_if<UiJob>(&*work)) {
      RunJob(*job);
    } else {
      Notice("no dialog is open, so the action went nowhere");
    }
    Settle();
  }
  // Both callbacks capture this object, while the host session lives on, so they must not stay
  // behind.
  session.progress = nullptr;
  session.stopRequested = nullptr;
}

void UiSession::Shutdown() {
  // Set first, so that new requests are refused and a running scan sees a stop. Closing the queue
  // then lets Next() and Run() leave their loops, and closing the feed ends the event streams.
  closing_ = true;
  queue_.Close();
  feed_.Close();
}

void UiSession::RunJob(const UiJob& job) {
  // A failed job becomes a notice, and the session thread goes on to the next work.
  try {
    job();
  } catch (const std::exception& error) {
    Notice(error.what());
  }
}

// Called by a dialog that waits for input. Jobs such as a new selection are run in between without
// leaving the dialog; the loop ends with an action that passed its check, or with nullopt once the
// queue is closed.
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
    // Binds the action to the window it was judged for.
    const win16::UserAction action = ToUserAction(request).To(static_cast<HWND>(verdict.modal));
    if (verdict.refusal) {
      Notice(win16::Describe(ToUserAction(request)) + " was not taken: " + *verdict.refusal);
      continue;
    }
    // All of this must be set before the dialog gets the action, since progress and stop calls
    // come while it is handled. Clearing the stop flag keeps an old Stop from ending a new scan.
    // The -1 lets the first report through: 0 - (-1) is 1, well above the step.
    notice_.clear();
    runningKind_ = ScanKindOf(snapshot, verdict.modal, request);
    stop_ = false;
    fraction_ = 0;
    publishedFraction_ = -1;
    return action;
  }
}

void UiSession::Settle() {
  // A refusal by the window manager itself (its state moved on between judging and dispatch).
  const auto& log = win16::InputLog();
  // Settle() runs many times for one log entry. Comparing the length with the one seen last keeps
  // an old refusal from being reported again.
  if (!log.empty() && !log.back().taken && log.size() != seenLog_) {
    Notice(win16::Describe(log.back().action) + " was not taken: " + log.back().reason);
  }
  seenLog_ = log.size();
  TakeWrittenScan();
  const host::PreviewImage& preview = *host::Session().preview;
  // The picture itself tells whether a prescan brought a new one; its buffer may come back at the
  // same address.
  const std::size_t digest = preview.Empty()
                                 ? 0
                                 : std::hash<std::string_view>{}(std::string_view(
                                       reinterpret_cast<const char*>(preview.pixels.data()), preview.pixels.size())) ^
                                       static_cast<std::size_t>(preview.width);
  // An unchanged picture is not encoded again and keeps its version, even if a new prescan
  // produced it.
  if (!preview.Empty() && digest != previewDigest_) {
    previewDigest_ = digest;
    // Encoding comes before the lock, so a request for the preview does not wait for it.
    auto png = EncodeGrayPng(preview.pixels, preview.width, preview.height);
    std::lock_guard lock(mutex_);
    previewPng_ = std::move(png);
    ++previewVersion_;
  }
  // Cleared before publishing, as the action has ended and the idle state shows no progress.
  runningKind_.clear();
  Publish(false);
}

void UiSession::OnProgress(double fraction) {
  fraction_ = std::clamp(fraction, 0.0, 1.0);
  // After 0.100 was published, 0.105 is dropped and 0.115 goes out. A finished scan passes
  // whatever the step, so the page sees the end.
  if (fraction_ - publishedFraction_ < kProgressStep && fraction_ < 1.0) return;
  publishedFraction_ = fraction_;
  Publish(true);
}

// Must run on the session thread: it reads live windows and keeps lastState_ and version_ without
// a lock.
void UiSession::Publish(bool busy) {
  json state;
  state["windows"] = WindowsNow();
  std::uint64_t previewVersion;
  {
    // Held only for the copying, not while the page window is read below.
    std::lock_guard lock(mutex_);
    state["files"] = files_;
    state["lastFile"] = files_.empty() ? json(nullptr) : json(files_.back());
    previewVersion = previewVersion_;
  }
  state["page"] = PageState(previewVersion, *host::Session().preview);
  state["progress"] =
      busy && !runningKind_.empty() ? json{{"kind", runningKind_}, {"fraction", fraction_}} : json(nullptr);
  state["busy"] = busy;
  state["dialogOpen"] = dialogOpen_.load();
  state["notice"] = notice_;
  std::string text = state.dump();
  // Compared before the version is added; with the version inside, no two texts would be equal and
  // every call would publish.
  if (text == lastState_) return;
  lastState_ = std::move(text);
  state["version"] = ++version_;
  feed_.Publish(state.dump());
}

// Only stores the text: the page sees it with the next Publish(). A later notice replaces it, and
// the next accepted action clears it.
void UiSession::Notice(std::string text) { notice_ = std::move(text); }

void UiSession::AimNextScan() {
  // Every scan claims its own name when it is complete, so two servers on one folder never share one.
  host::Session().scanTarget = host::ScanTarget{host::OutputTarget(scans_), host::ImageFormat::kPng};
}

void UiSession::TakeWrittenScan() {
  std::vector<std::string> written = scans_->Written();
  std::lock_guard lock(mutex_);
  files_ = std::move(written);
}

std::string UiSession::CurrentState() { return feed_.Latest().state; }

// Runs on a request thread, so it judges the published state and leaves the live windows alone.
// This gives the page a quick 409; the verdict in Next() is the one that counts.
std::optional<Refusal> UiSession::SubmitAction(const ActionRequest& action) {
  if (closing_) return Refusal{503, "dozscan is shutting down"};
  const json state = json::parse(feed_.Latest().state, nullptr, false);
  const json windows = state.is_object() ? state.value("windows", json::object()) : json::object();
  const ActionVerdict verdict = JudgeAction(windows, action);
  if (verdict.refusal) return Refusal{409, *verdict.refusal};
  // The session may close after the check above, so a failed post needs its own answer.
  if (!queue_.Post(action)) return Refusal{503, "dozscan is shutting down"};
  return std::nullopt;
}

std::optional<Refusal> UiSession::OpenDialog(std::string_view dialog) {
  if (closing_) return Refusal{503, "dozscan is shutting down"};
  const bool settings = dialog == "settings";
  if (!settings && dialog != "hardware") return Refusal{400, "unknown dialog"};
  // The exchange claims the dialog in one step, so of two simultaneous requests only one goes on.
  // Each way out from here must clear the flag, or no dialog could be opened again.
  if (dialogOpen_.exchange(true)) return Refusal{409, "a dialog is open already"};
  // Captures the decision and not the name, whose view may be gone when the job runs. The job
  // lasts as long as the dialog is open.
  const bool posted = queue_.Post([this, settings] {
    std::optional<std::string> failure;
    try {
      failure = settings ? dialogs_.RunSettingsDialog() : dialogs_.RunHardwareDialog();
    } catch (...) {
      dialogOpen_ = false;
      // Passed on to RunJob(), which turns it into a notice.
      throw;
    }
    dialogOpen_ = false;
    if (failure) Notice(*failure);
  });
  if (!posted) {
    dialogOpen_ = false;
    return Refusal{503, "dozscan is shutting down"};
  }
  return std::nullopt;
}

std::optional<Refusal> UiSession::SetSelection(const PageRect& selection) {
  if (closing_) return Refusal{503, "dozscan is shutting down"};
  const json state = json::parse(feed_.Latest().state, nullptr, false);
  if (!state.is_object() || !state.contains("page") || state.at("page").is_null()) {
    return Refusal{409, "no page window is open"};
  }
  // Like any input, the mouse reaches the page window only while its dialog is the one on top.
  const auto pageDialog = state.at("page").value("dialog", 0u);
  if (state.value("windows", json::object()).value("modal", 0u) != pageDialog) {
    return Refusal{409, "the page window takes no input while another window is on top"};
  }
  const bool posted = queue_.Post([this, selection] {
    host::HostSession& session = host::Session();
    // The window may have closed or been covered while the job waited in the queue, so both checks
    // are made again on the live state.
    const auto block = host::PageParamsView(session.page.params).Read();
    if (session.page.window == 0 || !IsWindow(session.page.window) || !block) {
      Notice("the page window closed before the selection arrived");
      return;
    }
    if (win16::ActiveModalWindow() != session.page.dialog) {
      Notice("the selection was not taken: another window is on top of the page window");
      return;
    }
    // The selection stays on the page, as a mouse on the page window could not leave it.
    const auto clampTo = [](int value, int high) { return static_cast<INT16>(std::clamp(value, 0, high)); };
    // On a page 2550 wide, -20 to 3000 becomes 0 to 2550. A selection from 2600 to 2700 becomes
    // 2550 to 2550 and is reported as outside the page.
    host::PageRect rect{clampTo(selection.left, block->pageWidth), clampTo(selection.top, block->pageHeight),
                        clampTo(selection.right, block->pageWidth), clampTo(selection.bottom, block->pageHeight)};
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
      Notice("the selection lies outside the page");
      return;
    }
    session.selection = rect;
    if (session.selectionChanged) session.selectionChanged();
  });
  if (!posted) return Refusal{503, "dozscan is shutting down"};
  return std::nullopt;
}

std::optional<Refusal> UiSession::RequestStop() {
  const json state = json::parse(feed_.Latest().state, nullptr, false);
  if (!state.is_object() || !state.value("busy", false)) return Refusal{409, "no scan is running"};
  // Set directly and not posted: during a scan the session thread takes nothing from the queue,
  // but the scan asks for this flag through stopRequested.
  stop_ = true;
  return std::nullopt;
}

std::optional<std::string> UiSession::PreviewPng() {
  // The picture is copied under the lock, so a new prescan can replace it while the old one is
  // being sent.
  std::lock_guard lock(mutex_);
  return previewPng_;
}

std::optional<std::filesystem::path> UiSession::WrittenFile(std::string_view name) { return scans_->Find(name); }

}  // namespace app::ui
