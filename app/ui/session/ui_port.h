// What the page server asks of the side that owns the windows. The server does HTTP and access
// checks only; everything that touches the driver, the host or the window manager goes through here.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/routes/action_request.h"
#include "app/ui/server/change_feed.h"
#include "app/ui/server/refusal_code.h"

namespace app::ui {

// What "Saving scans" does to every scan on its way (auto_processing.h runs it).
struct AutoChoices {
  bool deskew = false;
  bool autoRotate = false;
  bool crop = false;
  bool skipBlank = false;
};

class DocumentPort;

struct Refusal {
  int status;  // the HTTP status that says why: 400 malformed, 404 unknown, 409 not now
  std::string reason;
  RefusalCode code = RefusalCode::None;
};

// A selection on the page in tenths of a millimetre, as the host's page window keeps it.
struct PageRect {
  int left;
  int top;
  int right;
  int bottom;
};

// What the windows are doing at this moment, not as last published.
struct UiActivity {
  bool dialogOpen = false;  // from the moment a dialog was asked for until it has closed
  bool busy = false;        // a scan or prescan runs
};

class UiPort {
 public:
  virtual ~UiPort() = default;

  virtual UiActivity Activity() const = 0;

  // The whole state the page shows, as JSON text: windows, progress, files, preview.
  virtual std::string CurrentState() = 0;
  virtual const ChangeFeed& Feed() const = 0;

  // Each returns the refusal, or nothing when the work was handed to the thread of the windows.
  virtual std::optional<Refusal> SubmitAction(const ActionRequest& action) = 0;
  virtual std::optional<Refusal> OpenDialog(std::string_view dialog) = 0;
  virtual std::optional<Refusal> SetSelection(const PageRect& selection) = 0;
  // Asks the running scan or prescan to stop, as the user's Stop button.
  virtual std::optional<Refusal> RequestStop() = 0;
  // How the next scans are written: a format by the name the command line takes ("png", ...) and a
  // name pattern with {n} for the number.
  virtual std::optional<Refusal> SetScanNaming(std::string_view format, std::string_view pattern) = 0;
  // What is done to every scan from the next one on (straighten, turn upright, crop, leave out blank).
  virtual std::optional<Refusal> SetAutoProcessing(const AutoChoices& choices) = 0;

  // The prescan image as PNG, nothing before the first prescan.
  virtual std::optional<std::string> PreviewPng() = 0;
  // The file the host wrote under that name, nothing for any other name.
  virtual std::optional<std::filesystem::path> WrittenFile(std::string_view name) = 0;
  // Whether the opened file of `device` and `inode` is the one the host wrote under that name.
  virtual bool IsWrittenFile(std::string_view name, dev_t device, ino_t inode) = 0;

  // The document the session's scans make (document_port.h); none when the side keeps no document.
  virtual DocumentPort* Documents() { return nullptr; }
};

}  // namespace app::ui
