// Two-tone images are stored CCITT G4 with min-is-white, the form fax readers expect, so the
// scanner's bits (0 black) are inverted; gray is stored deflated with min-is-black, as it comes.
#include <tiffio.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/image_writer_backends.h"

namespace host {
namespace {

thread_local std::string gTiffError;

void OnTiffError(const char*, const char* format, va_list args) {
  char buffer[512];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  gTiffError = buffer;
}

class TiffWriter final : public ImageWriter {
 public:
  TiffWriter(const std::string& path, const ImageLayout& layout, int deflateLevel)
      : file_(path), layout_(layout), rows_(layout), row_(PackedRowBytes(layout)) {
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(nullptr);
    gTiffError.clear();
    fd_ = file_.Descriptor();
    tiff_ = TIFFFdOpen(fd_, file_.TemporaryPath().c_str(), "w");
    if (tiff_ == nullptr) Fail();
    file_.ReleaseDescriptor();
    const bool bilevel = layout.bitsPerPixel == 1;
    TIFFSetField(tiff_, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(layout.width));
    TIFFSetField(tiff_, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(layout.height));
    TIFFSetField(tiff_, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.bitsPerPixel));
    TIFFSetField(tiff_, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
    TIFFSetField(tiff_, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff_, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff_, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff_, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (!bilevel) TIFFSetField(tiff_, TIFFTAG_ZIPQUALITY, deflateLevel);
    // G4 codes a strip as one run of rows; one strip keeps the best compression, while gray is cut
    // into strips of about 64 KB so a reader need not hold the whole page.
    const uint32_t rowsPerStrip =
        bilevel ? static_cast<uint32_t>(layout.height)
                : std::max<uint32_t>(1, static_cast<uint32_t>(65536 / std::max<std::size_t>(1, row_.size())));
    TIFFSetField(tiff_, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (layout.dpi > 0) {
      TIFFSetField(tiff_, TIFFTAG_XRESOLUTION, static_cast<float>(layout.dpi));
      TIFFSetField(tiff_, TIFFTAG_YRESOLUTION, static_cast<float>(layout.dpi));
      TIFFSetField(tiff_, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
  }

  ~TiffWriter() override {
    if (tiff_ != nullptr) TIFFClose(tiff_);  // closes the descriptor; the file object removes the name
  }

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    const BYTE* out = row;
    if (layout_.bitsPerPixel == 1) {
      for (std::size_t i = 0; i < row_.size(); ++i) row_[i] = static_cast<BYTE>(~row[i]);
      out = row_.data();
    } else {
      std::copy(row, row + row_.size(), row_.begin());
      out = row_.data();
    }
    if (TIFFWriteScanline(tiff_, const_cast<BYTE*>(out), static_cast<uint32_t>(line_++), 0) < 0) Fail();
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

}  // namespace

int TiffDeflateLevel(Compression compression) {
  switch (compression) {
    case Compression::kFast:
      return 1;
    case Compression::kDefault:
      return 6;
    case Compression::kSmall:
      return 9;
  }
  return 6;
}

std::unique_ptr<ImageWriter> OpenTiffWriter(const std::string& path, const ImageLayout& layout, int deflateLevel) {
  return std::make_unique<TiffWriter>(path, layout, deflateLevel);
}

}  // namespace host
