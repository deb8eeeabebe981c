// PNG stores gray samples with 0 as black, the scanner's own meaning, so rows go out as they come.
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/image_writer_backends.h"

namespace host {
namespace {

void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr) *text = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// Writes through the file's stream so that a failed write reports the system's reason, which
// libpng's own writer drops.
struct PngOutput {
  std::FILE* stream = nullptr;
};

void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* output = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, size, output->stream) != size) png_error(png, std::strerror(errno));
}

void OnPngFlush(png_structp) {}  // the file flushes once, when it is committed

// Up turns a row that repeats the one above into runs of zeros, which deflate's run-length
// strategy codes almost for free; in grain, as in a photograph, hardly a sample repeats, and
// Average takes out more of it than Up. Every 8th sample tells the two cases apart as well as all
// of them do (the same bytes on the test chart and on a photograph) at an eighth of the cost.
class UpOrAverageChoice {
 public:
  explicit UpOrAverageChoice(std::size_t rowBytes) : above_((rowBytes + kStride - 1) / kStride, 0) {}

  int FilterFor(const BYTE* row) {
    std::size_t same = 0;
    for (std::size_t k = 0; k < above_.size(); ++k) {
      same += row[k * kStride] == above_[k] ? 1 : 0;
      above_[k] = row[k * kStride];
    }
    return 4 * same >= above_.size() ? PNG_FILTER_UP : PNG_FILTER_AVG;  // a quarter repeats
  }

 private:
  static constexpr std::size_t kStride = 8;
  std::vector<BYTE> above_;
};

class PngWriter final : public ImageWriter {
 public:
  PngWriter(const OutputTarget& target, const ImageLayout& layout, const PngEncoding& encoding)
      : file_(target), layout_(layout), rows_(layout) {
    png_ = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error_, OnPngError, OnPngWarning);
    if (png_ == nullptr) throw std::runtime_error("cannot start a PNG file");
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) throw std::runtime_error("cannot start a PNG file");
    output_.stream = file_.Stream();
    if (setjmp(png_jmpbuf(png_))) Fail();
    png_set_write_fn(png_, &output_, OnPngWrite, OnPngFlush);
    // Both filters are named first, so that libpng keeps the buffers that either needs.
    png_set_filter(png_, PNG_FILTER_TYPE_BASE,
                   encoding.upOrAverageByRow ? PNG_FILTER_UP | PNG_FILTER_AVG : encoding.filters);
    if (encoding.upOrAverageByRow) filterChoice_.emplace(PackedRowBytes(layout));
    png_set_compression_level(png_, encoding.level);
    png_set_compression_strategy(png_, encoding.strategy);
    png_set_IHDR(png_, info_, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitsPerPixel, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (layout.dpi > 0) {
      const auto perMetre = static_cast<png_uint_32>(std::lround(layout.dpi / 0.0254));
      png_set_pHYs(png_, info_, perMetre, perMetre, PNG_RESOLUTION_METER);
    }
    png_write_info(png_, info_);
  }

  void WriteRow(const BYTE* row) override {
    rows_.Take();
    if (setjmp(png_jmpbuf(png_))) Fail();
    if (filterChoice_) png_set_filter(png_, PNG_FILTER_TYPE_BASE, filterChoice_->FilterFor(row));
    png_write_row(png_, const_cast<png_bytep>(row));
  }

  void Commit() override {
    const std::vector<BYTE> white = rows_.WhiteRow();
    while (rows_.Remaining() > 0) WriteRow(white.data());
    if (setjmp(png_jmpbuf(png_))) Fail();
    png_write_end(png_, info_);
    file_.Commit();
  }

 private:
  [[noreturn]] void Fail() {
    file_.Abandon();
    throw WriteError(file_.Name(), error_.empty() ? "PNG error" : error_);
  }

  AtomicFile file_;
  ImageLayout layout_;
  RowCounter rows_;
  std::optional<UpOrAverageChoice> filterChoice_;
  std::string error_;
  PngOutput output_;
  // A member, not the writer's destructor, frees the structures, so a constructor that throws frees them too.
  struct Handles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~Handles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
  } handles_;
  png_structp& png_ = handles_.png;
  png_infop& info_ = handles_.info;
};

}  // namespace

// Chosen from the table of BM_PngSettings (bench/host) in docs/PERFORMANCE.md. 8-bit: the row
// choice with level 1 and the run-length strategy is 3.3 to 3.9 times as fast as libpng's default
// for 2.6 % more bytes on the test chart and none more on a photograph-like page. 1-bit: filters
// only hurt, no level is much faster for a few per cent more, and these pages take little time,
// so libpng's own setting stays.
PngEncoding PngEncodingFor(Compression compression, int bitsPerPixel) {
  const bool gray = bitsPerPixel >= 8;
  switch (compression) {
    case Compression::kFast:
      return gray ? PngEncoding{PNG_FILTER_UP, 1, Z_RLE} : PngEncoding{PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY};
    case Compression::kDefault:
      return gray ? PngEncoding{PNG_FILTER_UP | PNG_FILTER_AVG, 1, Z_RLE, true}
                  : PngEncoding{PNG_FILTER_NONE, 6, Z_DEFAULT_STRATEGY};
    case Compression::kSmall:
      return gray ? PngEncoding{PNG_ALL_FILTERS, 9, Z_FILTERED} : PngEncoding{PNG_FILTER_NONE, 9, Z_DEFAULT_STRATEGY};
  }
  return {};
}

std::unique_ptr<ImageWriter> OpenPngWriter(const OutputTarget& target, const ImageLayout& layout,
                                           const PngEncoding& encoding) {
  return std::make_unique<PngWriter>(target, layout, encoding);
}

}  // namespace host
