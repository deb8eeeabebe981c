#include "app/ui/document/scan_files.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace app::ui {

ScanFiles::ScanFiles(std::filesystem::path outputDir) : outputDir_(std::move(outputDir)) {}

void ScanFiles::SetNaming(const ScanNaming& naming) {
  std::lock_guard lock(mutex_);
  naming_ = naming;
}

ScanNaming ScanFiles::Naming() const {
  std::lock_guard lock(mutex_);
  return naming_;
}

// Every scan claims its own name when it is complete, so two servers on one folder never share one.
// A naming keeps its series; the ones used before keep listing what they wrote.
std::shared_ptr<host::NumberedFiles> ScanFiles::SeriesFor(const ScanSeries& parts) {
  std::lock_guard lock(mutex_);
  for (const NamedSeries& known : allSeries_) {
    if (known.parts.prefix == parts.prefix && known.parts.suffix == parts.suffix) return known.files;
  }
  auto files = std::make_shared<host::NumberedFiles>(outputDir_, parts.prefix, parts.suffix);
  allSeries_.push_back(NamedSeries{parts, files});
  return files;
}

host::ScanTarget ScanFiles::TargetFor(const host::ImageLayout& layout) {
  // The dialog puts what its controls show into the settings only as the scan begins, so the dpi
  // is known for certain only here.
  scanDpi_ = layout.dpi;
  ScanNaming naming = Naming();
  naming.format = FormatForScan(naming.format, layout.bitsPerPixel);
  return host::ScanTarget{host::OutputTarget(SeriesFor(SeriesOf(naming))), naming.format};
}

// The first free now; the scan claims its own at the end.
void ScanFiles::AimNextScan(std::optional<int> depth) {
  ScanNaming naming = Naming();
  if (depth) naming.format = FormatForScan(naming.format, *depth);
  std::string next;
  for (int n = 1; n <= 9999; ++n) {
    std::error_code error;
    const std::string name = ScanFileName(naming, n);
    // As the scan claims its name: a link is a name taken, even one that leads nowhere.
    const auto status = std::filesystem::symlink_status(outputDir_ / name, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      next = name;
      break;
    }
  }
  std::lock_guard lock(mutex_);
  nextScan_ = std::move(next);
}

void ScanFiles::TakeWrittenScans(const std::optional<host::ScanOutcome>& lastScan) {
  std::vector<std::shared_ptr<host::NumberedFiles>> all;
  {
    std::lock_guard lock(mutex_);
    for (const NamedSeries& known : allSeries_) all.push_back(known.files);
  }
  std::vector<WrittenScan> files;
  for (const auto& series : all) {
    for (const host::NumberedFiles::WrittenFile& file : series->WrittenFiles()) {
      ScanFacts& known = facts_[file.path.string()];
      // A claim not seen before is the scan that just ended, also under the name of one that was
      // removed, whose number the next scan takes again.
      if (known.claim != file.claim) {
        known = ScanFacts{};
        known.claim = file.claim;
        known.scan.serial = ++scansSeen_;
        if (lastScan) {
          known.scan.width = lastScan->descriptor.width;
          known.scan.height = lastScan->descriptor.height;
        }
        known.scan.dpi = scanDpi_;
      }
      WrittenScan scan = known.scan;
      scan.name = file.name;
      scan.path = file.path;
      files.push_back(std::move(scan));
    }
  }
  // Oldest first across the namings used, so the last is the newest scan.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.serial < b.serial; });
  std::lock_guard lock(mutex_);
  files_ = std::move(files);
}

ScanFiles::Listing ScanFiles::List() const {
  std::lock_guard lock(mutex_);
  return Listing{files_, naming_, nextScan_};
}

std::optional<std::filesystem::path> ScanFiles::Find(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const NamedSeries& known : allSeries_) {
    if (auto path = known.files->Find(name)) return path;
  }
  return std::nullopt;
}

bool ScanFiles::IsWritten(std::string_view name, dev_t device, ino_t inode) const {
  std::lock_guard lock(mutex_);
  return std::any_of(allSeries_.begin(), allSeries_.end(),
                     [&](const NamedSeries& known) { return known.files->IsWritten(name, device, inode); });
}

}  // namespace app::ui
