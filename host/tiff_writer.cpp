// Two-tone images are stored CCITT G4 with min-is-white, the form fax readers expect, so the
// scanner's bits (0 black) are inverted; gray is stored deflated with min-is-black, as it comes.
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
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

// libtiff's own file procedures lose the system's reason for a failed write ("IO error writing
// tag data"); these keep it, and leave the descriptor to the AtomicFile that owns it.
struct TiffIo {
  int fd = -1;
  int error = 0;  // errno of the first failed call
};

tmsize_t TiffRead(thandle_t handle, void* data, tmsize_t size) {
  auto* io = static_cast<TiffIo*>(handle);
  const ssize_t n = ::read(io->fd, data, static_cast<std::size_t>(size));
  return static_cast<tmsize_t>(n);
}

tmsize_t TiffWrite(thandle_t handle, void* data, tmsize_t size) {
  auto* io = static_cast<TiffIo*>(handle);
  const char* bytes = static_cast<const char*>(data);
  tmsize_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(io->fd, bytes + done, static_cast<std::size_t>(size - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (io->error == 0) io->error = n < 0 ? errno : ENOSPC;
      return -1;
    }
    done += n;
  }
  return done;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence) {
  auto* io = static_cast<TiffIo*>(handle);
  const off_t at = ::lseek(io->fd, static_cast<off_t>(offset), whence);
  if (at < 0 && io->error == 0) io->error = errno;
  return static_cast<toff_t>(at);
}

int TiffClose(thandle_t) { return 0; }

toff_t TiffSize(thandle_t handle) {
  struct stat status {};
  return ::fstat(static_cast<TiffIo*>(handle)->fd, &status) == 0 ? static_cast<toff_t>(status.st_size) : 0;
}

int TiffMap(thandle_t, void**, toff_t*) { return 0; }
void TiffUnmap(thandle_t, void*, toff_t) {}

class TiffWriter final : public ImageWriter {
 public:
  TiffWriter(const OutputTarget& target, const ImageLayout& layout, int deflateLevel)
      : file_(target), layout_(layout), rows_(layout), row_(PackedRowBytes(layout)) {
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(nullptr);
    gTiffError.clear();
    // TIFF places its directory after the image and points to it from the header, so it needs a
    // file it can seek in; a pipe or device gets the bytes at Commit.
    io_.fd = file_.SeekableDescriptor();
    tiff_ = TIFFClientOpen(file_.Name().c_str(), "w", &io_, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                           TiffUnmap);
    if (tiff_ == nullptr) Fail();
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
    if (tiff_ != nullptr) TIFFClose(tiff_);  // the file object closes the descriptor and removes the name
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
    if (io_.error != 0) throw WriteError(file_.Name(), std::strerror(io_.error));
    throw WriteError(file_.Name(), gTiffError.empty() ? "TIFF error" : gTiffError);
  }

  AtomicFile file_;
  ImageLayout layout_;
  RowCounter rows_;
  std::vector<BYTE> row_;
  TiffIo io_;
  TIFF* tiff_ = nullptr;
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

std::unique_ptr<ImageWriter> OpenTiffWriter(const OutputTarget& target, const ImageLayout& layout, int deflateLevel) {
  return std::make_unique<TiffWriter>(target, layout, deflateLevel);
}

}  // namespace host
