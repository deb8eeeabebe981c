// Gray images as PNG in memory, for the page's preview of the prescan.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace app::ui {

// 8-bit gray, rows top to bottom, `width` bytes each. Nothing when the sizes do not fit the pixels.
std::optional<std::string> EncodeGrayPng(std::span<const std::uint8_t> pixels, int width, int height);

}  // namespace app::ui
