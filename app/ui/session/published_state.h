// What the page last learnt of the windows: the state as numbered JSON in the change feed, and the
// prescan picture as PNG under its own version.
//
// Owner: the thread of the windows, which alone publishes and takes new pictures. HTTP threads read
// the feed (which has its own lock) and a copy of the picture under the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/ui/server/change_feed.h"
#include "host/session/preview_image.h"

namespace app::ui {

class PublishedState {
 public:
  // The thread of the windows: encodes the prescan picture when it changed since the last one.
  void TakePreview(const host::PreviewImage& preview);
  // The thread of the windows: the state reaches the feed under a new number when it changed.
  void Publish(nlohmann::json state);

  // Any thread.
  const ChangeFeed& Feed() const { return feed_; }
  FeedState Latest() const { return feed_.Latest(); }
  void Close() { feed_.Close(); }
  // 0 before the first prescan.
  std::uint64_t PreviewVersion() const;
  std::optional<std::string> PreviewPng() const;

 private:
  ChangeFeed feed_;

  // Written by the thread of the windows, read by any thread.
  mutable std::mutex mutex_;
  std::optional<std::string> previewPng_;
  std::uint64_t previewVersion_ = 0;

  // Only the thread of the windows touches these.
  std::string lastState_;
  std::uint64_t version_ = 0;
  std::size_t previewDigest_ = 0;
};

}  // namespace app::ui
