// Image files written row by row, so memory never grows with the page. Samples arrive as the
// scanner delivers them with normal polarity: a larger sample is lighter, a 1-bit 0 is black, the
// first pixel in the most significant bits. Each format stores them so that black stays black.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/files/output_target.h"
#include "win16/types.h"

namespace host {

// kText is no image: the text recognised on the pages, the formats' one without pixels.
enum class ImageFormat { kPng, kTiff, kPnm, kJpeg, kPdf, kText };
// Every format the writers know, in the order the tools offer them.
inline constexpr ImageFormat kImageFormats[] = {ImageFormat::kPng,  ImageFormat::kTiff, ImageFormat::kPnm,
                                                ImageFormat::kJpeg, ImageFormat::kPdf,  ImageFormat::kText};

struct ImageLayout {
  std::int32_t width = 0;   // pixels per row
  std::int32_t height = 0;  // rows
  int bitsPerPixel = 1;     // 1 or 8
  double dpi = 0;           // 0 when unknown
};

// How hard the deflating formats (PNG, gray TIFF) work: the same pixels in every case, written
// faster or smaller. The settings behind each are measured (docs/PERFORMANCE.md).
enum class Compression { kFast, kDefault, kSmall };

// What a document says of itself (PDF): UTF-8 texts, empty when not given.
struct DocumentMetadata {
  std::string title, author, subject, keywords;
};

// How a file is written; each format takes what applies to it.
struct WriterOptions {
  Compression compression = Compression::kDefault;  // PNG, gray TIFF
  int jpegQuality = 85;                             // 1 to 100, for JPEG files and JPEG images in a PDF
  bool pdfJpeg = false;  // gray PDF pages as JPEG instead of lossless Flate; 1-bit pages stay G4
  // A PDF gets an invisible text layer recognised in this language ("eng", "eng+deu"); none when
  // empty. A text file is recognised in it, English when empty.
  std::string ocrLanguage = {};
  // A PDF is PDF/A-2b unless asked for a plain one.
  bool pdfPlain = false;
  DocumentMetadata metadata = {};
};

// The names a format goes by, as a --format value and as a file name's extension. This one list
// gives the format of a name, the names of a format and every check of a name against a scan.
struct ImageFormatEntry {
  const char* name;  // "png", "tif", "pbm": the extension without its dot
  ImageFormat format;
  int onlyBitsPerPixel;  // 0: any depth; 1 or 8: a file of this name holds that depth only
};
std::span<const ImageFormatEntry> ImageFormatEntries();
// The entry of a name, or of a path's extension; case-insensitive; nullptr when there is none.
const ImageFormatEntry* FindImageFormatEntry(std::string_view name);
const ImageFormatEntry* FindImageFormatEntryOfPath(std::string_view path);

std::optional<ImageFormat> ImageFormatFromName(std::string_view name);  // "png", "tiff", "pnm", ...
std::optional<ImageFormat> ImageFormatFromPath(std::string_view path);  // by the extension
const char* ImageFormatName(ImageFormat format);                        // the first name of its entries
std::optional<Compression> CompressionFromName(std::string_view name);  // "fast", "default", "small"
const char* CompressionName(Compression compression);

// True for the formats that hold several pages in one file (PDF, TIFF, text).
bool HoldsManyPages(ImageFormat format);

// Bytes of one packed row of the layout (without any padding).
std::size_t PackedRowBytes(const ImageLayout& layout);

class ImageWriter {
 public:
  virtual ~ImageWriter() = default;
  // Takes PackedRowBytes(layout) bytes; rows beyond the height are refused.
  virtual void WriteRow(const BYTE* row) = 0;
  // Completes the file and renames it into place; rows not written are written white first.
  virtual void Commit() = 0;
};

// Opens a writer for `target` (a path, "-" for standard output, or a claimed series of names). A
// file appears only at Commit, and a writer destroyed before that leaves nothing behind; a device or
// pipe is streamed into. Throws WriteError (the target cannot be written, naming it and the reason)
// or std::runtime_error (a bad layout, a 1-bit JPEG, OCR language data that is not installed, a
// PDF without libdozscan_pdf.so); WriteRow and Commit throw WriteError.
std::unique_ptr<ImageWriter> OpenImageWriter(const OutputTarget& target, ImageFormat format, const ImageLayout& layout,
                                             const WriterOptions& options = {});

// Empty when files of `format` can be written by this program as installed, else why not (a PDF
// needs libdozscan_pdf.so), so that a scan can be refused before it starts.
std::string CheckFormatAvailable(ImageFormat format);

}  // namespace host
