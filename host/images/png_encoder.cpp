// PNG stores gray samples with 0 as black, the scanner's own meaning, so rows go out as they come.
#include "host/images/png_encoder.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace host {
namespace {

// Chosen from the table of BM_PngSettings (bench/host) in docs/PERFORMANCE.md. 8-bit: libpng's
// choice between Sub and Up for each row, at level 6 with the filtered strategy, is the quickest
// setting within 3 % of libpng's default size on the test chart (+0.1 %), a page of printed text
// (+1.6 %) and the same page with the grain of paper (+0.9 %): text needs deflate's search for the
// letters that repeat, which the run-length strategy of the earlier default (Up or Average by row,
// level 1) left out (+129 % on the text page), and Sub for the letters' rows. 1-bit: filters only
// hurt, no level is much faster for a few per cent more, and these pages take little time, so
// libpng's own setting stays.
}  // namespace

PngEncoding PngEncodingFor(Compression compression, int bitsPerPixel) {
  const bool gray = bitsPerPixel >= 8;
  switch (compression) {
    case Compression::kFast:
      return gray ? PngEncoding{PNG_FILTER_UP, 1, Z_RLE} : PngEncoding{PNG_FILTER_NONE, 1, Z_DEFAULT_STRATEGY};
    case Compression::kDefault:
      return gray ? PngEncoding{PNG_FILTER_SUB | PNG_FILTER_UP, 6, Z_FILTERED}
                  : PngEncoding{PNG_FILTER_NONE, 6, Z_DEFAULT_STRATEGY};
    case Compression::kSmall:
      return gray ? PngEncoding{PNG_ALL_FILTERS, 9, Z_FILTERED} : PngEncoding{PNG_FILTER_NONE, 9, Z_DEFAULT_STRATEGY};
  }
  return {};
}

namespace {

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

void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text != nullptr && text->empty()) *text = message;
  std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

}  // namespace

struct PngEncoder::State {
  Sink sink;
  std::string error;
  std::optional<UpOrAverageChoice> filterChoice;
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~State() { png_destroy_write_struct(&png, info ? &info : nullptr); }

  [[noreturn]] void Fail() { throw std::runtime_error(error.empty() ? "PNG error" : error); }
};

namespace {

// The sink's reason reaches the caller; libpng's own writer would drop it.
void OnPngWrite(png_structp png, png_bytep data, png_size_t size) {
  auto* state = static_cast<PngEncoder::State*>(png_get_io_ptr(png));
  if (std::string reason = state->sink(data, size); !reason.empty()) {
    state->error = std::move(reason);
    png_error(png, state->error.c_str());
  }
}

void OnPngFlush(png_structp) {}  // the sink's owner flushes once, when it is done

}  // namespace

PngEncoder::PngEncoder(const ImageLayout& layout, const PngEncoding& encoding, Sink sink)
    : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.sink = std::move(sink);
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s.error, OnPngError, OnPngWarning);
  if (s.png == nullptr) throw std::runtime_error("cannot start a PNG file");
  s.info = png_create_info_struct(s.png);
  if (s.info == nullptr) throw std::runtime_error("cannot start a PNG file");
  // libpng reports errors by longjmp; nothing with a destructor is created between here and the end.
  if (setjmp(png_jmpbuf(s.png))) s.Fail();
  png_set_write_fn(s.png, &s, OnPngWrite, OnPngFlush);
  // Both filters are named first, so that libpng keeps the buffers that either needs.
  png_set_filter(s.png, PNG_FILTER_TYPE_BASE,
                 encoding.upOrAverageByRow ? PNG_FILTER_UP | PNG_FILTER_AVG : encoding.filters);
  if (encoding.upOrAverageByRow) s.filterChoice.emplace(PackedRowBytes(layout));
  png_set_compression_level(s.png, encoding.level);
  png_set_compression_strategy(s.png, encoding.strategy);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
               layout.bitsPerPixel, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (layout.dpi > 0) {
    const auto perMetre = static_cast<png_uint_32>(std::lround(layout.dpi / 0.0254));
    png_set_pHYs(s.png, s.info, perMetre, perMetre, PNG_RESOLUTION_METER);
  }
  png_write_info(s.png, s.info);
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::WriteRow(const BYTE* row) {
  State& s = *state_;
  if (setjmp(png_jmpbuf(s.png))) s.Fail();
  if (s.filterChoice) png_set_filter(s.png, PNG_FILTER_TYPE_BASE, s.filterChoice->FilterFor(row));
  png_write_row(s.png, const_cast<png_bytep>(row));
}

void PngEncoder::Finish() {
  State& s = *state_;
  if (setjmp(png_jmpbuf(s.png))) s.Fail();
  png_write_end(s.png, s.info);
}

std::optional<std::string> EncodePng(const ImageLayout& layout, std::span<const BYTE> pixels, Compression compression) {
  if (layout.width <= 0 || layout.height <= 0 || (layout.bitsPerPixel != 1 && layout.bitsPerPixel != 8)) {
    return std::nullopt;
  }
  const std::size_t rowBytes = PackedRowBytes(layout);
  if (pixels.size() != rowBytes * static_cast<std::size_t>(layout.height)) return std::nullopt;
  std::string out;
  try {
    PngEncoder encoder(layout, PngEncodingFor(compression, layout.bitsPerPixel),
                       [&out](const BYTE* data, std::size_t size) {
                         out.append(reinterpret_cast<const char*>(data), size);
                         return std::string();
                       });
    for (std::int32_t y = 0; y < layout.height; ++y) encoder.WriteRow(pixels.data() + rowBytes * std::size_t(y));
    encoder.Finish();
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  return out;
}

std::optional<std::vector<BYTE>> EncodePngImageData(const ImageLayout& layout, std::span<const BYTE> pixels,
                                                    Compression compression) {
  const std::optional<std::string> png = EncodePng(layout, pixels, compression);
  if (!png) return std::nullopt;
  // After the signature, chunks: a 4-byte big-endian length, the 4-byte type, the data, a CRC.
  const auto* bytes = reinterpret_cast<const BYTE*>(png->data());
  std::vector<BYTE> data;
  data.reserve(png->size());
  for (std::size_t at = 8; at + 12 <= png->size();) {
    const std::size_t length = std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16 |
                               std::size_t(bytes[at + 2]) << 8 | std::size_t(bytes[at + 3]);
    if (length > png->size() - at - 12) return std::nullopt;
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) data.insert(data.end(), bytes + at + 8, bytes + at + 8 + length);
    at += 12 + length;
  }
  if (data.empty()) return std::nullopt;
  return data;
}

}  // namespace host
