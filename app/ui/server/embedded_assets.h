// The page's files, compiled into the binary from web/ (see embed_assets.cmake).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace app::ui {

struct EmbeddedAsset {
  const char* url;  // path under which the server serves it, e.g. "/app.js"
  const unsigned char* data;
  std::size_t size;
};

const std::vector<EmbeddedAsset>& EmbeddedAssets();

const EmbeddedAsset* FindAsset(std::string_view url);
std::string_view AssetText(const EmbeddedAsset& asset);
// Content type by file extension; unknown ones are served as opaque bytes.
std::string_view ContentTypeFor(std::string_view url);

}  // namespace app::ui
