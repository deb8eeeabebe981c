/*
 * Keeps the table of format names and answers lookups from it, by name, by path or by format, then
 * opens the writer for a chosen format. Lookups by name or path end in FindImageFormatEntry, which
 * ignores case and returns nullptr for an unknown name; the optional-returning functions turn that
 * into nullopt. OpenImageWriter checks size and depth for every format, then passes each backend
 * the options it uses.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/images/image_writer.h"
#include "host/images/image_writer_backends.h"

namespace host {
namespace {

// std::tolower is undefined for negative arguments, so each char passes through unsigned char
// first.
std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The first entry of a format is its own name. PBM is the bilevel member of the PNM family, PGM
// the gray one.
constexpr ImageFormatEntry kEntries[] = {
    {"png", ImageFormat::kPng, 0},    // Portable Network Graphics
    {"tiff", ImageFormat::kTiff, 0},  // TIFF, either extension
    {"tif", ImageFormat::kTiff, 0},   //
    {"pnm", ImageFormat::kPnm, 0},    // PBM or PGM, as the scan's depth says
    {"pbm", ImageFormat::kPnm, 1},    // bilevel only
    {"pgm", ImageFormat::kPnm, 8},    // gray only
    {"jpeg", ImageFormat::kJpeg, 8},  // gray only: JPEG would blur the sharp edges of line art
    {"jpg", ImageFormat::kJpeg, 8},   //
    {"pdf", ImageFormat::kPdf, 0},    // one page or a document of pages
    {"txt", ImageFormat::kText, 0},   // the text recognised on the pages
};

}  // namespace

std::span<const ImageFormatEntry> ImageFormatEntries() { return kEntries; }

// The result points into the static table, so it stays valid for the whole run and the caller must
// not free it. Only the argument is lowered; names in the table must therefore be lower case to be
// found.
const ImageFormatEntry* FindImageFormatEntry(std::string_view name) {
  const std::string n = Lower(name);
  for (const ImageFormatEntry& entry : kEntries) {
    if (n == entry.name) return &entry;
  }
  return nullptr;
}

const ImageFormatEntry* FindImageFormatEntryOfPath(std::string_view path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  // Covers both an absent extension ("scan") and a bare dot ("scan."), so at least one character
  // follows the dot below.
  if (extension.size() < 2) return nullptr;
  return FindImageFormatEntry(std::string_view(extension).substr(1));
}

// Drops the entry's depth limit: "pbm" and "pgm" both come back as kPnm. A caller that must hold a
// name to its depth needs the entry itself.
std::optional<ImageFormat> ImageFormatFromName(std::string_view name) {
  const ImageFormatEntry* entry = FindImageFormatEntry(name);
  return entry ? std::optional<ImageFormat>(entry->format) : std::nullopt;
}

std::optional<ImageFormat> ImageFormatFromPath(std::string_view path) {
  const ImageFormatEntry* entry = FindImageFormatEntryOfPath(path);
  return entry ? std::optional<ImageFormat>(entry->format) : std::nullopt;
}

// Returns the first match, so the table's order matters: kTiff gives "tiff" because that entry
// stands before "tif".
const char* ImageFormatName(ImageFormat format) {
  for (const ImageFormatEntry& entry : kEntries) {
    if (entry.format == format) return entry.name;
  }
  return "?";
}

bool HoldsManyPages(ImageFormat format) {
  return format == ImageFormat::kPdf || format == ImageFormat::kTiff || format == ImageFormat::kText;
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
  // Adding 7 rounds a partial byte up: 2481 pixels take 311 bytes at 1 bit and 2481 at 8 bits. The
  // casts come first so the product is computed in size_t.
  return (static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.bitsPerPixel) + 7) / 8;
}

std::unique_ptr<ImageWriter> OpenImageWriter(const OutputTarget& target, ImageFormat format, const ImageLayout& layout,
                                             const WriterOptions& options) {
  // Checked before the switch, so a bad layout throws before a backend touches the target.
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
    // A 1-bit layout passes the depth check above; OpenJpegWriter refuses it itself.
    case ImageFormat::kJpeg:
      return OpenJpegWriter(target, layout, options.jpegQuality);
    case ImageFormat::kPdf:
      return OpenOnePagePdfWriter(target, layout, options);
    case ImageFormat::kText:
      return OpenOnePageTextWriter(target, layout, options);
  }
  // Not reached for the declared formats; it catches a value cast from outside the enum.
  throw std::runtime_error("unknown image format");
}

}  // namespace host
