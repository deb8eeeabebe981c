// Two-tone images are stored CCITT G4 with min-is-white, the form fax readers expect, so the
// scanner's bits (0 black) are inverted; gray is stored deflated with min-is-black, as it comes,
// in strips deflated on several threads (below).
#include <libdeflate.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/images/image_writer_backends.h"
#include "host/images/page_writers.h"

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
void SetPageFields(TIFF* tiff, const ImageLayout& layout, int deflateLevel) {
  const bool bilevel = layout.bitsPerPixel == 1;
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(layout.width));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(layout.height));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(layout.bitsPerPixel));
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(1));
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, bilevel ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tiff, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  if (!bilevel) {
    // No predictor: horizontal differencing made a rendered text page 17 % larger and the test
    // chart 1 % (tiffcp -c zip:2 against -c zip, the same strips), since the white around the
    // letters deflates as well either way and their edges worse differenced.
    TIFFSetField(tiff, TIFFTAG_ZIPQUALITY, deflateLevel);
  }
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

// Gray rows gathered into strips of the page's strip size. Each strip is a zlib stream of its
// own, which is what libtiff's deflate codec would make of it at the same level (it uses
// libdeflate too), so groups of strips are compressed on threads of their own while the next rows
// come, and written raw in their order. Bilevel rows go on one at a time: the page is one G4
// strip, which the codec codes row by row anyway.
class StripRows {
 public:
  StripRows(TIFF* tiff, const ImageLayout& layout, int deflateLevel)
      : tiff_(tiff), layout_(layout), rowBytes_(PackedRowBytes(layout)), level_(deflateLevel) {
    if (layout.bitsPerPixel != 1) {
      uint32_t rowsPerStrip = 0;
      TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
      rowsPerStrip_ = std::max<uint32_t>(1, rowsPerStrip);
      group_.reserve(kStripsPerGroup * rowsPerStrip_ * rowBytes_);
    } else {
      row_.resize(rowBytes_);
    }
  }
  ~StripRows() {
    for (auto& group : pending_) group.wait();  // the threads use nothing of this once done
  }

  // False when libtiff failed.
  bool Add(const BYTE* row) {
    if (rowsPerStrip_ == 0) {
      StoredRow(layout_, row, row_);
      return TIFFWriteScanline(tiff_, row_.data(), static_cast<uint32_t>(line_++), 0) >= 0;
    }
    group_.insert(group_.end(), row, row + rowBytes_);
    ++line_;
    return group_.size() < kStripsPerGroup * rowsPerStrip_ * rowBytes_ || Submit();
  }

  // Writes the strips still held, the last of which may be short. False when libtiff failed.
  bool Flush() {
    if (rowsPerStrip_ == 0) return true;
    if (!group_.empty() && !Submit()) return false;
    while (!pending_.empty()) {
      if (!WriteOldest()) return false;
    }
    return true;
  }

 private:
  static constexpr std::size_t kStripsPerGroup = 8;

  using Strips = std::vector<std::vector<BYTE>>;

  // Hands the group to a thread; writes the oldest groups while too many are in flight.
  bool Submit() {
    const std::size_t stripBytes = std::size_t(rowsPerStrip_) * rowBytes_;
    auto work = [rows = std::move(group_), stripBytes, level = level_]() {
      Strips strips;
      libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
      if (compressor == nullptr) return strips;
      for (std::size_t at = 0; at < rows.size(); at += stripBytes) {
        const std::size_t size = std::min(stripBytes, rows.size() - at);
        std::vector<BYTE> out(libdeflate_zlib_compress_bound(compressor, size));
        out.resize(libdeflate_zlib_compress(compressor, rows.data() + at, size, out.data(), out.size()));
        strips.push_back(std::move(out));
      }
      libdeflate_free_compressor(compressor);
      return strips;
    };
    group_ = {};
    group_.reserve(kStripsPerGroup * stripBytes);
    pending_.push_back(std::async(std::launch::async, std::move(work)));
    while (pending_.size() > kGroupsInFlight) {
      if (!WriteOldest()) return false;
    }
    return true;
  }

  bool WriteOldest() {
    Strips strips = pending_.front().get();
    pending_.pop_front();
    if (strips.empty()) return false;  // no compressor: out of memory
    for (std::vector<BYTE>& strip : strips) {
      if (strip.empty()) return false;
      if (TIFFWriteRawStrip(tiff_, nextStrip_++, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) return false;
    }
    return true;
  }

  static inline const std::size_t kGroupsInFlight = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);

  TIFF* tiff_;
  ImageLayout layout_;
  std::size_t rowBytes_;
  int level_;
  uint32_t rowsPerStrip_ = 0;  // 0: row by row
  std::int64_t line_ = 0;
  uint32_t nextStrip_ = 0;
  std::vector<BYTE> row_;    // bilevel: the row as stored
  std::vector<BYTE> group_;  // gray: the rows of the strips not yet handed on
  std::deque<std::future<Strips>> pending_;
};

// libtiff's own file procedures lose the system's reason for a failed write ("IO error writing
// tag data"); these keep it, and leave the descriptor to the AtomicFile that owns it.
struct TiffIo {
  AtomicFile* file = nullptr;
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
  io->file->Wrote(static_cast<std::size_t>(done));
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

// A TIFF on an AtomicFile through the procedures above: the file object keeps the descriptor, and
// a pipe or device gets the bytes at Commit, since TIFF places its directory after the image and
// points to it from the header.
class TiffFile {
 public:
  explicit TiffFile(const OutputTarget& target) : file_(target) {
    TIFFSetErrorHandler(OnTiffError);
    TIFFSetWarningHandler(nullptr);
    gTiffError.clear();
    io_.file = &file_;
    io_.fd = file_.SeekableDescriptor();
    tiff_ = TIFFClientOpen(file_.Name().c_str(), "w", &io_, TiffRead, TiffWrite, TiffSeek, TiffClose, TiffSize, TiffMap,
                           TiffUnmap);
    if (tiff_ == nullptr) Fail();
  }
  ~TiffFile() {
    if (tiff_ != nullptr) TIFFClose(tiff_);  // the file object closes the descriptor and removes the name
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;

  // The open TIFF; throws when an earlier failure lost the file.
  TIFF* Get() {
    if (tiff_ == nullptr) throw WriteError(file_.Name(), "the file was lost after an earlier error");
    return tiff_;
  }
  const std::string& Name() const { return file_.Name(); }

  void Commit() {
    if (!TIFFFlush(Get())) Fail();
    TIFFClose(tiff_);
    tiff_ = nullptr;
    file_.Commit();
  }

  [[noreturn]] void Fail() {
    if (tiff_ != nullptr) {
      TIFFClose(tiff_);
      tiff_ = nullptr;
    }
    file_.Abandon();
    if (io_.error != 0) throw WriteError(file_.Name(), std::strerror(io_.error));
    throw WriteError(file_.Name(), gTiffError.empty() ? "TIFF error" : gTiffError);
  }

 private:
  AtomicFile file_;
  TiffIo io_;
  TIFF* tiff_ = nullptr;
};

class TiffWriter final : public ImageWriter {
 public:
  TiffWriter(const OutputTarget& target, const ImageLayout& layout, int deflateLevel)
      : file_(target),
        rows_(layout),
        strips_((SetPageFields(file_.Get(), layout, deflateLevel), file_.Get()), layout, deflateLevel) {}

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    if (!strips_.Add(row)) file_.Fail();
  }

  void Commit() override {
    const std::vector<BYTE> white = rows_.WhiteRow();
    while (rows_.Remaining() > 0) WriteRow(white.data());
    if (!strips_.Flush()) file_.Fail();
    file_.Commit();
  }

 private:
  TiffFile file_;
  RowCounter rows_;
  StripRows strips_;
};

// Pages one after the other, each its own directory marked as a page of the document; libtiff
// writes each page as it comes, so only the page at hand is in memory.
class TiffDocument final : public DocumentWriter {
 public:
  TiffDocument(const OutputTarget& target, int deflateLevel) : file_(target), deflateLevel_(deflateLevel) {}

  void AddPage(std::shared_ptr<const PageImage> page) override {
    TIFF* tiff = file_.Get();
    CheckPage(*page);
    const ImageLayout& layout = page->layout;
    SetPageFields(tiff, layout, deflateLevel_);
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
    // The number of pages is not known while they come; 0 says so.
    TIFFSetField(tiff, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(pages_), static_cast<uint16_t>(0));
    StripRows strips(tiff, layout, deflateLevel_);
    for (std::int32_t y = 0; y < layout.height; ++y) {
      if (!strips.Add(page->Row(y))) file_.Fail();
    }
    if (!strips.Flush() || !TIFFWriteDirectory(tiff)) file_.Fail();
    ++pages_;
  }

  int PageCount() const override { return pages_; }

  void Commit() override {
    file_.Get();
    if (pages_ == 0) throw std::runtime_error("no page to write to " + file_.Name());
    file_.Commit();
  }

 private:
  TiffFile file_;
  int deflateLevel_;
  int pages_ = 0;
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

std::unique_ptr<DocumentWriter> OpenTiffDocument(const OutputTarget& target, int deflateLevel) {
  return std::make_unique<TiffDocument>(target, deflateLevel);
}

}  // namespace host
