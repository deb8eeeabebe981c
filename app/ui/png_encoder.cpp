/*
 * Encodes gray pixels row by row with libpng, which hands its output to Append through the io
 * pointer, so the whole PNG collects in one string.
 */
#include "app/ui/png_encoder.h"

#include <png.h>

#include <csetjmp>

namespace app::ui {
namespace {

void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::string*>(png_get_io_ptr(png));
  out->append(reinterpret_cast<const char*>(data), length);
}

// Given to libpng because a custom write function is set; a string in memory has nothing to flush.
void Flush(png_structp) {}

}  // namespace

std::optional<std::string> EncodeGrayPng(std::span<const std::uint8_t> pixels, int width, int height) {
  // The product is taken in std::size_t, since width times height can exceed an int: 50000 by
  // 50000 is 2500000000.
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * height) {
    return std::nullopt;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return std::nullopt;
  png_infop info = png_create_info_struct(png);
  // Declared before setjmp, so a longjmp back to it does not skip this string's destructor.
  std::string out;
  // libpng reports errors by longjmp; nothing with a destructor is created between here and the end.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::nullopt;
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int row = 0; row < height; ++row) {
    // Row 2 of an image 100 wide starts at byte 200. The cast only suits libpng's parameter type;
    // the row is read, not changed.
    png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(row) * width));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace app::ui
