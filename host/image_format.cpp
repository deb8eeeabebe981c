/*
 * Maps format and compression names to enum values and back, and picks the writer for an output.
 * Name lookups fold case first and answer nullopt for a name they don't know, and a path goes
 * through the same lookup by its extension. OpenImageWriter throws instead, and checks the layout
 * before any backend is opened.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/image_writer.h"
#include "host/image_writer_backends.h"

namespace host {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F can be.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::optional<ImageFormat> ImageFormatFromName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "png") return ImageFormat::kPng;
  if (n == "tiff" || n == "tif") return ImageFormat::kTiff;
  if (n == "pnm" || n == "pbm" || n == "pgm") return ImageFormat::kPnm;
  return std::nullopt;
}

std::optional<ImageFormat> ImageFormatFromPath(std::string_view path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Guards the substr(1) that drops the dot: "scan" has no extension. "scan." yields just ".",
  // which becomes an empty name and matches nothing.
  if (extension.empty()) return std::nullopt;
  return ImageFormatFromName(std::string_view(extension).substr(1));
}

const char* ImageFormatName(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "png";
    case ImageFormat::kTiff:
      return "tiff";
    case ImageFormat::kPnm:
      return "pnm";
  }
  return "?";
}

std::optional<Compression> CompressionFromName(std::string_view name) {
  const std::string n = Lower(name);
  if (n == "fast") return Compression::kFast;
  if (n == "default") return Compression::kDefault;
  if (n == "small") return Compression::kSmall;
  return std::nullopt;
}

const char* CompressionName(Compression compression) {
  switch (compression) {
    case Compression::kFast:
      return "fast";
    case Compression::kDefault:
      return "default";
    case Compression::kSmall:
      return "small";
  }
  return "?";
}

std::size_t PackedRowBytes(const ImageLayout& layout) {
  // Rounds up to whole bytes: 10 pixels of 1 bit give (10 + 7) / 8 = 2. Both factors are widened
  // before the product, so a wide row doesn't overflow 32 bits.
  return (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.bitsPerPixel) + 7) / 8;
}

std::unique_ptr<ImageWriter> OpenImageWriter(const OutputTarget& target, ImageFormat format, const ImageLayout& layout,
                                             const WriterOptions& options) {
  if (layout.width <= 0 || layout.height <= 0) {
    throw std::runtime_error("empty image (" + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
                             ")");
  }
  if (layout.bitsPerPixel != 1 && layout.bitsPerPixel != 8) {
    throw std::runtime_error("unsupported depth of " + std::to_string(layout.bitsPerPixel) + " bits");
  }
  switch (format) {
    case ImageFormat::kPng:
      return OpenPngWriter(target, layout, PngEncodingFor(options.compression, layout.bitsPerPixel));
    case ImageFormat::kTiff:
      return OpenTiffWriter(target, layout, TiffDeflateLevel(options.compression));
    case ImageFormat::kPnm:
      return OpenPnmWriter(target, layout);
  }
  // Reached only by a value outside the enumerators, as each case returns.
  throw std::runtime_error("unknown image format");
}

}  // namespace host
