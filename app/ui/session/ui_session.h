// The thread of the windows behind the page: it runs the driver's dialogs through the host, takes
// the page's actions as the input of their modal loops, and publishes the state after each one.
// HTTP threads only read what this thread published and hand it work through a queue; they never
// touch a window, so a scan that holds the platform for its whole length blocks no request.
//
// Owner: the thread that calls Run(). HTTP threads reach it through UiPort only: they read the
// published state (published_state.h) and the scan files (scan_files.h) by copy, hand work over by
// the queue, set or test the atomic flags below, and reach the document through its own lock
// (session_document.h); every other member is the owner's alone.
#pragma once

#include <atomic>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/document/scan_files.h"
#include "app/ui/document/scan_naming.h"
#include "app/ui/document/session_document.h"
#include "app/ui/server/change_feed.h"
#include "app/ui/session/progress_throttle.h"
#include "app/ui/session/published_state.h"
#include "app/ui/session/ui_port.h"
#include "app/ui/session/ui_queue.h"
#include "host/files/numbered_files.h"
#include "host/session/host_session.h"
#include "win16/user/input.h"

namespace app::ui {

// How the dialogs come up: the host opens the driver's dialog, as `dozscan scan` does.
class DialogOpener {
 public:
  virtual ~DialogOpener() = default;
  // Each runs its dialog to the end on the calling thread; the reason when it could not be opened.
  virtual std::optional<std::string> RunSettingsDialog() = 0;
  virtual std::optional<std::string> RunHardwareDialog() = 0;
  // Asks the scanner for its model with nobody watching, as `dozscan -L` does: false when it could
  // not be opened or did not answer.
  virtual bool ProbeDevice() { return true; }
};

class UiSession final : public UiPort, private win16::InputSource {
 public:
  // Scans go to `outputDir` as scan-0001.png, scan-0002.png, ... (or as the page names them): each
  // the first name free when the scan is complete. Only files this session wrote, and that are still
  // the same file, are listed. `device` is what the user named with -d, empty for the built-in emulator; the page names
  // it when the scanner cannot be reached.
  UiSession(DialogOpener& dialogs, std::filesystem::path outputDir, std::string device = "");
  ~UiSession() override;

  // Runs on the thread of the windows until Shutdown(); the dialogs open here when the page asks.
  void Run();
  // Any thread: open dialogs close as if their input ran dry, a running scan is asked to stop.
  void Shutdown();

  UiActivity Activity() const override { return {dialogOpen_.load(), scanning_.load()}; }
  std::string CurrentState() override;
  const ChangeFeed& Feed() const override { return published_.Feed(); }
  std::optional<Refusal> SubmitAction(const ActionRequest& action) override;
  std::optional<Refusal> OpenDialog(std::string_view dialog) override;
  std::optional<Refusal> SetSelection(const PageRect& selection) override;
  std::optional<std::string> PreviewPng() override;
  std::optional<std::filesystem::path> WrittenFile(std::string_view name) override;
  bool IsWrittenFile(std::string_view name, dev_t device, ino_t inode) override;
  std::optional<Refusal> RequestStop() override;
  std::optional<Refusal> SetScanNaming(std::string_view format, std::string_view pattern) override;
  std::optional<Refusal> SetAutoProcessing(const AutoChoices& choices) override;
  DocumentPort* Documents() override { return &document_; }

 private:
  std::optional<win16::UserAction> Next() override;  // the modal loops' input
  void RunJob(const UiJob& job);
  void Settle();  // after each piece of work: files, preview, publish
  void Publish(bool busy = false);
  void OnProgress(double fraction);
  void TellScanOutcome();
  std::optional<int> NextScanDepth(const nlohmann::json& windows) const;
  void Republish();
  void Notice(std::string text, RefusalCode code = RefusalCode::None);
  bool ScanIsHalftone() const;
  void WatchDevice();
  // Lets the device be read again after a stop, once nothing of the stopped scan runs any more.
  void EndStop();

  DialogOpener& dialogs_;
  std::filesystem::path outputDir_;
  std::string device_;
  UiQueue queue_;
  PublishedState published_;
  ScanFiles scanFiles_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> dialogOpen_{false};
  // From the moment a scan or prescan is taken until the loop waits for input again (its end, or a
  // message box of its own): nothing else can be served meanwhile, so actions are refused at once.
  std::atomic<bool> scanning_{false};

  // The pages of the session's scans; after the queue, whose jobs its changes post.
  SessionDocument document_;
  std::atomic<bool> republishing_{false};

  // Only the thread of the windows touches these.
  AutoChoices autoChoices_;  // as the page last set them; read as each scan begins
  bool outcomeTold_ = true;  // the running scan's failure is in the notice already
  std::size_t seenLog_ = 0;
  std::string notice_;
  RefusalCode noticeCode_ = RefusalCode::None;
  std::string scanNote_;       // what the automatic steps did to the scan on its way, for its page
  bool scanHalftone_ = false;  // the scan on its way is a halftone
  std::string runningKind_;    // "scan" or "prescan" while one runs
  std::size_t scanDepth_ = 0;  // modal windows open when the running scan began; 0 when none runs
  std::string deviceTrouble_;  // "open" or "silent" when the scanner could not be reached
  bool deviceProbed_ = false;  // the scanner was asked once since the start
  double fraction_ = 0;
  ProgressThrottle progressThrottle_;
};

}  // namespace app::ui
