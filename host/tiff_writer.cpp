// Two-tone images are stored CCITT G4 with min-is-white, the form fax readers expect, so the
// scanner's bits (0 black) are inverted; gray is stored deflated with min-is-black, as it comes.
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/document_backends.h"
#include "host/image_writer_backends.h"

namespace host {
namespace {

thread_local std::string gTiffError;

void OnTiffError(const char*, const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  gTiffError = buffer;
}

// The tags of one page. G4 codes a strip as one run of rows, so one strip keeps the best
// compression, while gray is cut into strips of about 64 KB so a reader need not hold the whole page.
void SetPageFields(TIFF* tiff, const ImageLayout& layout) {
  const bool bilevel = layout.bitsPerPixel == 1;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(layout.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(layout.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.bitsPerPixel));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  const std::size_t rowBytes = std::max<std::size_t>(1, PackedRowBytes(layout));
  const uint32_t rowsPerStrip =
      bilevel ? static_cast<uint32_t>(layout.height) : std::max<uint32_t>(1, static_cast<uint32_t>(65536 / rowBytes));
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  if (layout.dpi > 0) {
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, static_cast<float>(layout.dpi));
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, static_cast<float>(layout.dpi));
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  }
}

// A row as TIFF stores it: bilevel inverted for min-is-white, gray as it is.
void StoredRow(const ImageLayout& layout, const BYTE* row, std::vector<BYTE>& out) {
  if (layout.bitsPerPixel == 1) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<BYTE>(~row[i]);
  } else {
    std::copy(row, row + out.size(), out.begin());
  }
}

class TiffWriter final : public ImageWriter {
 public:
  TiffWriter(const std::string& path, const ImageLayout& layout)
      : file_(path), layout_(layout), rows_(layout), row_(PackedRowBytes(layout)) {
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(nullptr);
    gTiffError.clear();
    fd_ = file_.Descriptor();
    tiff_ = TIFFFdOpen(fd_, file_.TemporaryPath().c_str(), "w");
    if (tiff_ == nullptr) Fail();
    file_.ReleaseDescriptor();
    SetPageFields(tiff_, layout);
  }

  ~TiffWriter() override {
    if (tiff_ != nullptr) TIFFClose(tiff_);  // closes the descriptor; the file object removes the name
  }

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    StoredRow(layout_, row, row_);
    if (TIFFWriteScanline(tiff_, row_.data(), static_cast<uint32_t>(line_++), 0) < 0) Fail();
  }

  void Commit() override {
    const std::vector<BYTE> white = rows_.WhiteRow();
    while (rows_.Remaining() > 0) WriteRow(white.data());
    if (!TIFFFlush(tiff_)) Fail();
    if (::fsync(fd_) != 0) Fail();
    TIFFClose(tiff_);
    tiff_ = nullptr;
    file_.Commit();
  }

 private:
  [[noreturn]] void Fail() {
    if (tiff_ != nullptr) {
      TIFFClose(tiff_);
      tiff_ = nullptr;
    }
    file_.Abandon();
    throw std::runtime_error("cannot write " + file_.Path() + ": " + (gTiffError.empty() ? "TIFF error" : gTiffError));
  }

  AtomicFile file_;
  ImageLayout layout_;
  RowCounter rows_;
  std::vector<BYTE> row_;
  TIFF* tiff_ = nullptr;
  int fd_ = -1;
  std::int64_t line_ = 0;
};

// Pages one after the other, each its own directory marked as a page of the document; libtiff
// writes each page as it comes, so only the page at hand is in memory.
class TiffDocument final : public DocumentWriter {
 public:
  explicit TiffDocument(const std::string& path) : file_(path) {
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(nullptr);
    gTiffError.clear();
    fd_ = file_.Descriptor();
    tiff_ = TIFFFdOpen(fd_, file_.TemporaryPath().c_str(), "w");
    if (tiff_ == nullptr) Fail();
    file_.ReleaseDescriptor();
  }

  ~TiffDocument() override {
    if (tiff_ != nullptr) TIFFClose(tiff_);
  }

  void AddPage(std::shared_ptr<const PageImage> page) override {
    if (tiff_ == nullptr) throw std::runtime_error("cannot write " + file_.Path() + ": the document was lost");
    CheckPage(*page);
    const ImageLayout& layout = page->layout;
    SetPageFields(tiff_, layout);
    TIFFSetField(tiff_, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // The number of pages is not known while they come; 0 says so.
    TIFFSetField(tiff_, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pages_), static_cast<uint16_t>(0));
    std::vector<BYTE> row(page->RowBytes());
    for (std::int32_t y = 0; y < layout.height; ++y) {
      StoredRow(layout, page->Row(y), row);
      if (TIFFWriteScanline(tiff_, row.data(), static_cast<uint32_t>(y), 0) < 0) Fail();
    }
    if (!TIFFWriteDirectory(tiff_)) Fail();
    ++pages_;
  }

  int PageCount() const override { return pages_; }

  void Commit() override {
    if (tiff_ == nullptr) throw std::runtime_error("cannot write " + file_.Path() + ": the document was lost");
    if (pages_ == 0) throw std::runtime_error("no page to write to " + file_.Path());
    if (!TIFFFlush(tiff_)) Fail();
    if (::fsync(fd_) != 0) Fail();
    TIFFClose(tiff_);
    tiff_ = nullptr;
    file_.Commit();
  }

 private:
  [[noreturn]] void Fail() {
    if (tiff_ != nullptr) {
      TIFFClose(tiff_);
      tiff_ = nullptr;
    }
    file_.Abandon();
    throw std::runtime_error("cannot write " + file_.Path() + ": " + (gTiffError.empty() ? "TIFF error" : gTiffError));
  }

  AtomicFile file_;
  TIFF* tiff_ = nullptr;
  int fd_ = -1;
  int pages_ = 0;
};

}  // namespace

std::unique_ptr<ImageWriter> OpenTiffWriter(const std::string& path, const ImageLayout& layout) {
  return std::make_unique<TiffWriter>(path, layout);
}

std::unique_ptr<DocumentWriter> OpenTiffDocument(const std::string& path) {
  return std::make_unique<TiffDocument>(path);
}

}  // namespace host
