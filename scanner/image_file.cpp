// clang-format off
#include <cstddef>  // jpeglib.h uses size_t and FILE without including their headers
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on
#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "scanner/gray_image.h"

namespace scanner {
namespace {

// A picture larger than this is refused rather than allocated.
constexpr std::size_t kMaxPixels = std::size_t{1} << 28;
// No picture of those pixels takes more than this: a PNM of 16-bit colour, with room for its header.
constexpr std::size_t kMaxFileBytes = kMaxPixels * 6 + (std::size_t{1} << 20);

std::runtime_error FileError(const std::string& path, const std::string& what) {
  return std::runtime_error(path + ": " + what);
}

// The signs are tested first, because a negative number cast to size_t would turn into a huge one.
// 16384 x 16384 is exactly 2^28 pixels and passes; 20000 x 20000 does not. The limit on each side
// also refuses long thin pictures, such as 2000000 x 1, whose pixel count alone would be accepted.
void CheckSize(const std::string& path, long width, long height) {
  if (width <= 0 || height <= 0 || static_cast<std::size_t>(width) * static_cast<std::size_t>(height) > kMaxPixels ||
      width > 1'000'000 || height > 1'000'000) {
    throw FileError(path, "image size " + std::to_string(width) + " x " + std::to_string(height) + " is not supported");
  }
}

// Closes a descriptor on every way out.
struct Descriptor {
  explicit Descriptor(int descriptor) : fd(descriptor) {}
  int fd;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { ::close(fd); }
};

// A cursor over bytes owned by the caller, which must outlive it. at is the next unread byte and
// never exceeds data->size(), so the subtraction in ReadFromMemory cannot wrap.
struct MemoryReader {
  const std::string* data;
  std::size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t size) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // png_error does not return: it jumps back to the setjmp in PngDotsPerInch, so the copy below
  // runs only when enough bytes are left.
  if (size > reader->data->size() - reader->at) png_error(png, "the data ends early");
  std::memcpy(out, reader->data->data() + reader->at, size);
  reader->at += size;
}

// The simplified reading interface does not tell the physical size, so the header is read again
// for it; 0 when the file has none or states it in no unit.
double PngDotsPerInch(const std::string& data) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  double dpi = 0;
  MemoryReader reader{&data, 0};
  // setjmp returns 0 on the first pass and nonzero when libpng jumps back after an error. dpi is
  // assigned only at the end of the block, so a failed read still yields 0, and both routes go on
  // to the destroy call.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_set_read_fn(png, &reader, ReadFromMemory);
    png_read_info(png, info);
    png_uint_32 x = 0, y = 0;
    int unit = 0;
    // pHYs counts pixels per metre and an inch is 0.0254 m: 11811 gives 299.9994 dpi. Only the
    // horizontal value is used.
    if (png_get_pHYs(png, info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER && x > 0) dpi = x * 0.0254;
  }
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  return dpi;
}

// From the bytes read already: a picture that came through a pipe cannot be read a second time.
GrayImage ReadPng(const std::string& path, const std::string& data) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data.data(), data.size())) {
    throw FileError(path, std::string("cannot read PNG: ") + png.message);
  }
  // libpng holds memory for the open image from here on, so a refused size must release it before
  // the exception leaves.
  try {
    CheckSize(path, png.width, png.height);
  } catch (...) {
    png_image_free(&png);
    throw;
  }
  // The format has to be set before PNG_IMAGE_SIZE, which computes the buffer size from it. Gray
  // takes one byte per pixel, and the row stride of 0 passed below packs the rows without gaps,
  // the layout GrayImage::At expects.
  png.format = PNG_FORMAT_GRAY;
  GrayImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // Transparent parts lie on white paper.
  png_color white{255, 255, 255};
  if (!png_image_finish_read(&png, &white, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    throw FileError(path, "cannot read PNG: " + message);
  }
  image.dotsPerInch = PngDotsPerInch(data);
  return image;
}

// manager must stay the first member: libjpeg hands the callbacks a pointer to it, and they cast
// that pointer back to the whole trap.
struct JpegErrorTrap {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool endedEarly;
};

// Takes the place of libjpeg's own handler, which ends the process. The message is formatted
// before the jump, while the decoder's error state is still at hand, and ReadJpeg builds its
// exception from it.
void OnJpegError(j_common_ptr info) {
  auto* trap = reinterpret_cast<JpegErrorTrap*>(info->err);
  (*info->err->format_message)(info, trap->message);
  std::longjmp(trap->jump, 1);
}

// libjpeg only warns when the data runs out and makes up the rest of the picture; a cut file is
// refused like a cut PNG or PNM.
void OnJpegMessage(j_common_ptr info, int level) {
  // Negative levels are warnings. Other messages are dropped without being printed, and the
  // picture is still accepted.
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrorTrap*>(info->err)->endedEarly = true;
}

// Color JPEGs come out as gray from libjpeg itself; CMYK ones, which it cannot convert, are refused.
GrayImage ReadJpeg(const std::string& path, const std::string& data) {
  jpeg_decompress_struct info{};
  JpegErrorTrap trap{};
  // jpeg_std_error fills in all the default handlers, so the two replacements must come after it.
  info.err = jpeg_std_error(&trap.manager);
  trap.manager.error_exit = OnJpegError;
  trap.manager.emit_message = OnJpegMessage;
  GrayImage image;
  std::string problem;
  jpeg_create_decompress(&info);
  // Problems found in this block are stored in problem instead of thrown, so that control reaches
  // jpeg_destroy_decompress first; the exception follows after it.
  if (setjmp(trap.jump) == 0) {
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, 1);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
      problem = "CMYK JPEG images are not supported";
    } else if (info.image_width == 0 || info.image_height == 0 ||
               std::size_t(info.image_width) * info.image_height > kMaxPixels || info.image_width > 1'000'000 ||
               info.image_height > 1'000'000) {
      problem = "image size " + std::to_string(info.image_width) + " x " + std::to_string(info.image_height) +
                " is not supported";
    } else {
      // jpeg_read_header picks a default output colour space and jpeg_start_decompress acts on the
      // setting, so the change belongs between them. output_width and output_height are valid only
      // after the start.
      info.out_color_space = JCS_GRAYSCALE;
      jpeg_start_decompress(&info);
      image.width = static_cast<int>(info.output_width);
      image.height = static_cast<int>(info.output_height);
      image.pixels.resize(std::size_t(image.width) * std::size_t(image.height));
      // jpeg_read_scanlines advances output_scanline itself, which both ends the loop and selects
      // the next row's place in pixels.
      while (info.output_scanline < info.output_height) {
        JSAMPROW row[1] = {image.pixels.data() + std::size_t(info.output_scanline) * std::size_t(image.width)};
        jpeg_read_scanlines(&info, row, 1);
      }
      // Unit 1 is dots per inch and unit 2 dots per centimetre, so 118 becomes 299.72 dpi. Any
      // other unit gives only an aspect ratio and leaves dotsPerInch at 0.
      if (info.saw_JFIF_marker && info.X_density > 0) {
        if (info.density_unit == 1) image.dotsPerInch = info.X_density;
        if (info.density_unit == 2) image.dotsPerInch = info.X_density * 2.54;
      }
      jpeg_finish_decompress(&info);
      // Tested after the finish call, because that call reads on to the end marker and may itself
      // run out of data.
      if (trap.endedEarly) problem = "JPEG data ends early";
    }
  } else {
    problem = std::string("cannot read JPEG: ") + trap.message;
  }
  jpeg_destroy_decompress(&info);
  if (!problem.empty()) throw FileError(path, problem);
  return image;
}

// The "# N dpi" comment this project's PNM files carry before the size.
double PnmDotsPerInch(const std::string& data) {
  // Looks only at the unbroken run of comment lines right after the first line. For "P5\n# 300
  // dpi\n" at is 2 and end is 12, so comment is the 8 characters " 300 dpi" and the result is 300.
  std::size_t at = data.find('\n');
  while (at != std::string::npos && at + 1 < data.size() && data[at + 1] == '#') {
    const std::size_t end = data.find('\n', at + 1);
    const std::string comment = data.substr(at + 2, end == std::string::npos ? std::string::npos : end - at - 2);
    char unit[8] = {};
    double dpi = 0;
    // The width in %7s leaves room for the terminator in unit's 8 bytes.
    if (std::sscanf(comment.c_str(), " %lf %7s", &dpi, unit) == 2 && std::strcmp(unit, "dpi") == 0 && dpi > 0 &&
        std::isfinite(dpi)) {
      return dpi;
    }
    at = end;
  }
  return 0;
}

class PnmReader {
 public:
  PnmReader(const std::string& path, std::string data) : path_(path), data_(std::move(data)) {}

  long Number() {
    SkipSpace();
    long value = 0;
    bool any = false;
    while (pos_ < data_.size() && std::isdigit(static_cast<unsigned char>(data_[pos_]))) {
      value = value * 10 + (data_[pos_++] - '0');
      any = true;
      if (value > 100'000'000) throw FileError(path_, "number too large in PNM header");
    }
    if (!any) throw FileError(path_, "malformed PNM header");
    return value;
  }
  // ASCII bitmaps may run their bits together.
  int Bit() {
    SkipSpace();
    if (pos_ >= data_.size()) throw FileError(path_, "PNM data ends early");
    char c = data_[pos_++];
    if (c != '0' && c != '1') throw FileError(path_, "malformed PBM data");
    return c - '0';
  }
  void SkipOneSpace() {
    if (pos_ < data_.size()) ++pos_;
  }
  std::size_t Remaining() const { return data_.size() - pos_; }
  unsigned char Byte() { return static_cast<unsigned char>(data_[pos_++]); }
  // The next n bytes (at most Remaining()), read past.
  const unsigned char* Take(std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data_.data() + pos_);
    pos_ += n;
    return bytes;
  }

 private:
  void SkipSpace() {
    while (pos_ < data_.size()) {
      char c = data_[pos_];
      // The newline that ends a comment is left for the next round, which skips it as white space.
      if (c == '#') {
        while (pos_ < data_.size() && data_[pos_] != '\n') ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  const std::string& path_;
  std::string data_;
  // Starts behind the two characters of the file's kind, such as "P5".
  std::size_t pos_ = 2;
};

GrayImage ReadPnm(const std::string& path, char kind, std::string data) {
  PnmReader in(path, std::move(data));
  GrayImage image;
  long width = in.Number(), height = in.Number();
  CheckSize(path, width, height);
  long maxValue = 1;
  if (kind != '1' && kind != '4') {
    maxValue = in.Number();
    if (maxValue < 1 || maxValue > 65535) throw FileError(path, "PNM maximum value out of range");
  }
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.pixels.resize(count);
  const bool binary = kind >= '4';
  if (binary) in.SkipOneSpace();
  const int channels = (kind == '3' || kind == '6') ? 3 : 1;
  const int sampleBytes = maxValue > 255 ? 2 : 1;

  auto sample = [&]() -> long {
    if (!binary) return in.Number();
    if (in.Remaining() < static_cast<std::size_t>(sampleBytes)) {
      throw FileError(path, "PNM data ends early");
    }
    long v = in.Byte();
    if (sampleBytes == 2) v = (v << 8) | in.Byte();
    return v;
  };
  auto scaled = [&](long v) {
    if (v > maxValue) v = maxValue;
    return static_cast<std::uint8_t>((v * 255 + maxValue / 2) / maxValue);
  };

  if (kind == '1' || kind == '4') {
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    for (long y = 0; y < height; ++y) {
      if (binary && in.Remaining() < rowBytes) throw FileError(path, "PNM data ends early");
      unsigned char bits = 0;
      for (long x = 0; x < width; ++x) {
        int black;
        if (binary) {
          if (x % 8 == 0) bits = in.Byte();
          black = (bits >> (7 - x % 8)) & 1;
        } else {
          black = in.Bit();
        }
        image.pixels[static_cast<std::size_t>(y * width + x)] = black ? 0 : 255;
      }
    }
    return image;
  }
  if (binary && channels == 1 && sampleBytes == 1) {
    // A page of gray is millions of samples: one pass through a table, or one copy where the
    // maximum is 255.
    if (in.Remaining() < count) throw FileError(path, "PNM data ends early");
    const unsigned char* samples = in.Take(count);
    if (maxValue == 255) {
      std::memcpy(image.pixels.data(), samples, count);
      return image;
    }
    std::uint8_t level[256];
    for (long v = 0; v < 256; ++v) level[v] = scaled(v);
    for (std::size_t i = 0; i < count; ++i) image.pixels[i] = level[samples[i]];
    return image;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (channels == 1) {
      image.pixels[i] = scaled(sample());
    } else {
      long r = sample(), g = sample(), b = sample();
      image.pixels[i] = scaled((r * 299 + g * 587 + b * 114 + 500) / 1000);
    }
  }
  return image;
}

enum class PictureKind { kNone, kPng, kJpeg, kPnm };

// Each length test comes before the bytes are touched, so an empty or very short file is kNone. At
// least 3 bytes for PNM also means that data[1] exists in ReadImageFile.
PictureKind KindOf(const std::string& head) {
  if (head.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(head.data()), 0, 8) == 0) {
    return PictureKind::kPng;
  }
  if (head.size() >= 3 && static_cast<unsigned char>(head[0]) == 0xFF && static_cast<unsigned char>(head[1]) == 0xD8 &&
      static_cast<unsigned char>(head[2]) == 0xFF) {
    return PictureKind::kJpeg;
  }
  if (head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') return PictureKind::kPnm;
  return PictureKind::kNone;
}

// A binary graymap of 8-bit samples whose header lies in `head` (the file's first bytes, read
// from fd): its samples are read from the file straight into the picture, with no copy of the
// file in between (a page of gray is 8 MB). Nothing when the graymap is of another kind, so
// that the general reader takes it; throws where that reader would.
std::optional<GrayImage> ReadGraymapInPlace(const std::string& path, int fd, const std::string& head) {
  PnmReader in(path, head);
  long width = 0, height = 0, maxValue = 0;
  try {
    width = in.Number();
    height = in.Number();
    maxValue = in.Number();
  } catch (const std::runtime_error&) {
    return std::nullopt;  // a header longer than the first read: the general reader has it all
  }
  if (maxValue != 255 || in.Remaining() == 0) return std::nullopt;
  CheckSize(path, width, height);
  in.SkipOneSpace();
  GrayImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  image.pixels.resize(count);
  std::size_t filled = std::min(count, in.Remaining());
  std::memcpy(image.pixels.data(), in.Take(filled), filled);
  while (filled < count) {
    const ssize_t got = ::read(fd, image.pixels.data() + filled, count - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    if (got == 0) throw FileError(path, "PNM data ends early");
    filled += static_cast<std::size_t>(got);
  }
  image.dotsPerInch = std::round(PnmDotsPerInch(head) * 100) / 100;
  return image;
}

}  // namespace

GrayImage ReadImageFile(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw FileError(path, "cannot open");
  const Descriptor file(fd);
  std::string data;
  // Appends what one read gives, up to want bytes; 0 at the end of the file.
  const auto readMore = [&](std::size_t want) {
    const std::size_t at = data.size();
    data.resize(at + want);
    ssize_t got;
    do {
      got = ::read(fd, data.data() + at, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw FileError(path, std::string("cannot read: ") + std::strerror(errno));
    data.resize(at + static_cast<std::size_t>(got));
    return static_cast<std::size_t>(got);
  };
  // The kind is told by the first bytes, so a device or a stream that never ends (/dev/zero) is
  // refused at once, and a picture that goes on past any size taken is refused before it fills
  // the memory.
  constexpr std::size_t kFirstRead = std::size_t{1} << 16;
  std::size_t got = readMore(kFirstRead);
  const PictureKind kind = got > 0 ? KindOf(data) : PictureKind::kNone;
  if (kind == PictureKind::kNone) throw FileError(path, "not a PNG, JPEG or PNM image");
  if (kind == PictureKind::kPnm && data[1] == '5') {
    if (std::optional<GrayImage> image = ReadGraymapInPlace(path, fd, data)) return *std::move(image);
  }
  // A file of known size is read whole, in as few reads as the system allows.
  struct stat info {};
  const bool sized = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  if (sized) data.reserve(std::min(static_cast<std::size_t>(info.st_size), kMaxFileBytes) + 1);
  while (got > 0) {
    if (data.size() > kMaxFileBytes) {
      throw FileError(path, "larger than the " + std::to_string(kMaxFileBytes >> 20) + " MB a picture may be");
    }
    got = readMore(sized && data.capacity() > data.size() ? data.capacity() - data.size() : std::size_t{1} << 20);
  }
  if (data.size() > kMaxFileBytes) {
    throw FileError(path, "larger than the " + std::to_string(kMaxFileBytes >> 20) + " MB a picture may be");
  }
  GrayImage image;
  switch (kind) {
    case PictureKind::kPng:
      image = ReadPng(path, data);
      break;
    case PictureKind::kJpeg:
      image = ReadJpeg(path, data);
      break;
    case PictureKind::kPnm: {
      const char pnmKind = data[1];
      const double dpi = PnmDotsPerInch(data);
      image = ReadPnm(path, pnmKind, std::move(data));
      image.dotsPerInch = dpi;
      break;
    }
    case PictureKind::kNone:
      throw FileError(path, "not a PNG, JPEG or PNM image");
  }
  // PNG states pixels per metre and JPEG may state them per centimetre: 300 dpi comes back as
  // 299.9994, which would resample a picture meant to be taken pixel for pixel. No file means a
  // finer resolution than a hundredth of a dot per inch.
  image.dotsPerInch = std::round(image.dotsPerInch * 100) / 100;
  return image;
}

// The rows are taken as packed, so pixels must hold width * height bytes.
void WritePng(const std::string& path, const GrayImage& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_GRAY;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr)) {
    throw FileError(path, std::string("cannot write PNG: ") + png.message);
  }
}

// Each sample is written as one byte, which suits a maxValue up to 255. The vector must hold width
// * height samples, since its length is not compared with the header.
void WritePgm(const std::string& path, int width, int height, int maxValue, const std::vector<std::uint8_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << width << ' ' << height << '\n' << maxValue << '\n';
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size()));
  if (!out) throw FileError(path, "cannot write");
}

void WritePbm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rows) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << width << ' ' << height << '\n';
  // ~ works on an int, and the cast keeps its low 8 bits: 0x0F goes out as 0xF0. Padding bits are
  // inverted as well.
  for (std::uint8_t byte : rows) out.put(static_cast<char>(~byte));
  if (!out) throw FileError(path, "cannot write");
}

}  // namespace scanner
