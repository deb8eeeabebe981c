/*
 * Finds the page's embedded files by exact URL in a linear scan, and hands out their bytes and
 * content types as views that copy nothing.
 */
#include "app/ui/server/embedded_assets.h"

#include <array>
#include <utility>

namespace app::ui {

const EmbeddedAsset* FindAsset(std::string_view url) {
  for (const EmbeddedAsset& asset : EmbeddedAssets()) {
    if (url == asset.url) return &asset;
  }
  return nullptr;
}

std::string_view AssetText(const EmbeddedAsset& asset) {
  return {reinterpret_cast<const char*>(asset.data), asset.size};
}

std::string_view ContentTypeFor(std::string_view url) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> types = {{
      {".html", "text/html; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
  }};
  for (const auto& [extension, type] : types) {
    // The case of letters counts, so "/A.PNG" falls through to opaque bytes; "/a.woff2" does not
    // end in ".woff", so the order of those two is free.
    if (url.ends_with(extension)) return type;
  }
  return "application/octet-stream";
}

}  // namespace app::ui
