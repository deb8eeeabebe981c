/*
 * Passes on the state of the windows and the prescan picture only when they differ from the last
 * ones, the state by its JSON text and the picture by a hash.
 */
#include "app/ui/session/published_state.h"

#include <functional>
#include <string_view>
#include <utility>

#include "host/images/png_encoder.h"

namespace app::ui {

void PublishedState::TakePreview(const host::PreviewImage& preview) {
  // The picture itself tells whether a prescan brought a new one; its buffer may come back at the
  // same address.
  const std::size_t digest = preview.Empty()
                                 ? 0
                                 : std::hash<std::string_view>{}(std::string_view(
                                       reinterpret_cast<const char*>(preview.pixels.data()), preview.pixels.size())) ^
                                       static_cast<std::size_t>(preview.width);
  // An empty preview leaves the last picture and its version in place. The width is part of the
  // digest, so equal bytes laid out as 100 x 200 and 200 x 100 differ.
  if (!preview.Empty() && digest != previewDigest_) {
    previewDigest_ = digest;
    auto png = host::EncodePng(host::ImageLayout{preview.width, preview.height, 8, preview.dpi}, preview.pixels);
    // Encoding is done before the lock is taken, so readers wait only for the swap.
    std::lock_guard lock(mutex_);
    previewPng_ = std::move(png);
    ++previewVersion_;
  }
}

void PublishedState::Publish(nlohmann::json state) {
  std::string text = state.dump();
  // Compared before the version is added, since a new number would make every text differ.
  if (text == lastState_) return;
  lastState_ = std::move(text);
  state["version"] = ++version_;
  feed_.Publish(state.dump());
}

std::uint64_t PublishedState::PreviewVersion() const {
  std::lock_guard lock(mutex_);
  return previewVersion_;
}

std::optional<std::string> PublishedState::PreviewPng() const {
  std::lock_guard lock(mutex_);
  return previewPng_;
}

}  // namespace app::ui
