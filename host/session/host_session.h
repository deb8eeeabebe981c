// The state of the one host application around DRIVER: where a scan goes, how progress and stop
// requests reach the scan loop, the settings store, the page window and its selection, and what the
// last scan and prescan gave. The tools set it up before they open the driver's dialogs.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "host/files/settings_store.h"
#include "host/images/image_writer.h"
#include "host/session/host_records.h"
#include "host/session/preview_image.h"
#include "host/session/scan_loop.h"
#include "win16/types.h"

namespace host {

struct ScanTarget {
  OutputTarget output;  // a path ("-": standard output) or a claimed series of names
  ImageFormat format = ImageFormat::kPng;
};

struct PageWindowState {
  HWND window = 0;  // 0 while the window manager has not made one
  HWND dialog = 0;
  FARADDR params = 0;  // PageWindowParams in the driver's data segment
};

struct HostSession {
  HINSTANCE driver = 0;  // the loaded DRIVER; found by module name when 0

  std::optional<ScanTarget> scanTarget;
  WriterOptions writerOptions;  // how the scan's image file is compressed
  // When set, a scan's lines go here instead of to a file at scanTarget (the pages of a document).
  std::shared_ptr<LineSink> scanSink;
  std::function<void(double fraction)> progress;
  std::function<bool()> stopRequested;
  std::size_t maxBandBytes = std::size_t{1} << 20;

  // Where settings, setups and parameter sets live; none when null (reads find nothing).
  std::shared_ptr<SettingsStore> store;
  // Asks the user for the name of a parameter set to save; nullopt cancels. Without it, names
  // "Parameters 1", "Parameters 2", ... are given.
  std::function<std::optional<std::string>()> askParameterSetName;

  // The page window's selection, tenths of a millimetre; kept by the host between dialogs.
  std::optional<PageRect> selection;
  PageWindowState page;
  // The prescan's picture, shared with the page window that shows it (its window data).
  std::shared_ptr<PreviewImage> preview = std::make_shared<PreviewImage>();
  // Set while a page window shows the selection, so a new selection reaches the screen.
  std::function<void()> selectionChanged;

  std::optional<ScanOutcome> lastScan;
  std::optional<ScanOutcome> lastPrescan;
  // Called when a scan or prescan ends without its image, before HOSTSCAN or HOSTPRESCAN returns
  // and the driver names the result: a host with a screen tells the user why (outcome.reason).
  std::function<void(HWND dialog, const ScanOutcome& outcome)> scanFailed;

  std::set<HWND> decoratedDialogs;
  bool driverAttached = false;
  INT16 hostValueA = 0;
  INT16 hostValueB = 0;
};

HostSession& Session();
// A fresh session (tests, and a tool that starts over).
void ResetSession();

// The driver instance the host works with: Session().driver, else the loaded module "DRIVER".
HINSTANCE DriverInstance();

}  // namespace host
