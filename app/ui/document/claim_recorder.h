// A series of names that also remembers which one a file took, for a writer that tells only
// success or failure: the page says where a scan or a document went.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "host/files/output_target.h"

namespace app::ui {

class ClaimRecorder final : public host::NameClaim {
 public:
  explicit ClaimRecorder(std::shared_ptr<host::NameClaim> series) : series_(std::move(series)) {}

  std::optional<std::string> Candidate(int attempt) override { return series_->Candidate(attempt); }
  void Claimed(const std::string& path, dev_t device, ino_t inode) override {
    series_->Claimed(path, device, inode);
    std::lock_guard lock(mutex_);
    claimed_ = path;
  }
  std::string SeriesName() const override { return series_->SeriesName(); }

  // The path the file took; empty until then.
  std::string ClaimedPath() const {
    std::lock_guard lock(mutex_);
    return claimed_;
  }
  std::string ClaimedName() const { return std::filesystem::path(ClaimedPath()).filename().string(); }

 private:
  std::shared_ptr<host::NameClaim> series_;
  mutable std::mutex mutex_;
  std::string claimed_;
};

}  // namespace app::ui
