// The scans this session wrote into its folder: the naming the next one takes, the name the page
// shows for it, and the list of files still there, each told apart from an earlier file of its name.
//
// Owner: the thread of the windows. It alone changes the naming, claims names as scans begin and
// takes the list after each piece of work. HTTP threads reach it only through the const reads
// below, which copy under the lock; nothing they hold points into it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/document/scan_naming.h"
#include "host/files/numbered_files.h"
#include "host/session/host_session.h"

namespace app::ui {

// A scan the host wrote, as the page lists it.
struct WrittenScan {
  std::string name;
  std::filesystem::path path;
  long width = 0;
  long height = 0;
  double dpi = 0;
  std::uint64_t serial = 0;  // tells a file from an earlier one under the same name
};

class ScanFiles {
 public:
  // Scans go to `outputDir` as scan-0001.png, scan-0002.png, ... (or as the page names them): each
  // the first name free when the scan is complete. Only files this session wrote, and that are still
  // the same file, are listed.
  explicit ScanFiles(std::filesystem::path outputDir);

  // The thread of the windows.
  void SetNaming(const ScanNaming& naming);
  // A scan is taken: its dpi is not known until its target is asked for.
  void BeginScan() { scanDpi_ = 0; }
  // Asked as a scan begins, when its depth is known for certain: a format chosen that cannot hold it
  // gives way to PNG for this scan only.
  host::ScanTarget TargetFor(const host::ImageLayout& layout);
  // What the page shows as the next name for a scan of `depth` bits (unknown: the naming's format).
  void AimNextScan(std::optional<int> depth);
  // After each piece of work: the files of every naming used, with the size of the scan that just
  // ended given to a claim not seen before.
  void TakeWrittenScans(const std::optional<host::ScanOutcome>& lastScan);

  // Any thread.
  const std::filesystem::path& Directory() const { return outputDir_; }
  ScanNaming Naming() const;
  struct Listing {
    std::vector<WrittenScan> files;  // oldest first
    ScanNaming naming;
    std::string next;
  };
  Listing List() const;
  // The file written under that name, nothing for any other name.
  std::optional<std::filesystem::path> Find(std::string_view name) const;
  // Whether the opened file of `device` and `inode` is the one written under that name.
  bool IsWritten(std::string_view name, dev_t device, ino_t inode) const;

 private:
  std::shared_ptr<host::NumberedFiles> SeriesFor(const ScanSeries& parts);

  const std::filesystem::path outputDir_;

  // Written by the thread of the windows, read by any thread.
  mutable std::mutex mutex_;
  std::vector<WrittenScan> files_;  // what this session wrote into outputDir_ and is still there, oldest first
  ScanNaming naming_;
  struct NamedSeries {
    ScanSeries parts;
    std::shared_ptr<host::NumberedFiles> files;
  };
  std::vector<NamedSeries> allSeries_;  // one per naming used, oldest first
  std::string nextScan_;

  // Only the thread of the windows touches these.
  struct ScanFacts {
    WrittenScan scan;
    std::uint64_t claim = 0;  // the series' claim that wrote the file
  };
  std::map<std::string, ScanFacts> facts_;  // size and dpi of the file now under each path written
  std::uint64_t scansSeen_ = 0;
  double scanDpi_ = 0;
};

}  // namespace app::ui
