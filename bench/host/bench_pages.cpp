/*
 * Produces benchmark pages by drawing an image in memory and scanning it through the software
 * scanner. Page looks a kind up in its cache and calls Make on a miss; Make pairs an image with
 * mode commands, and Scan collects the rows the emulator returns. The noise comes from a hash of
 * pixel position and seed, with no running random state, so a page has the same pixels in every
 * run.
 */
#include "bench/host/bench_pages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>

#include "scanner/emulator.h"
#include "scanner/gray_image.h"
#if DOZ_BENCH_TEXT_PAGES
#include "tests/fakes/document_tools.h"
#endif

namespace bench {
namespace {

constexpr int kDpi = 300;
constexpr int kWidth = 2550;  // 8.5 × 14 in
// 14 in × 300 dpi = 4200 rows, and 8.5 in gives the 2550 columns.
constexpr int kHeight = 4200;

// Unsigned arithmetic wraps, which the mixing relies on. The seed separates independent noise
// fields over the same coordinates.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
  std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

// Dividing by 2^32 keeps the result below 1, and a double holds each quotient exactly.
double Unit(std::uint32_t x, std::uint32_t y, std::uint32_t seed) { return Hash(x, y, seed) / 4294967296.0; }

// Smooth noise with features about `period` pixels apart, in [0, 1).
double ValueNoise(double x, double y, double period, std::uint32_t seed) {
  const double u = x / period, v = y / period;
  // Truncation finds the lattice cell only for coordinates that are not negative.
  const auto ix = static_cast<std::uint32_t>(u), iy = static_cast<std::uint32_t>(v);
  double fx = u - ix, fy = v - iy;
  // Eases the fraction so the slope is zero at cell borders and no creases show: 0.25 becomes
  // 0.15625, 0.5 stays 0.5.
  fx = fx * fx * (3 - 2 * fx);
  fy = fy * fy * (3 - 2 * fy);
  const double top = Unit(ix, iy, seed) + (Unit(ix + 1, iy, seed) - Unit(ix, iy, seed)) * fx;
  const double bottom = Unit(ix, iy + 1, seed) + (Unit(ix + 1, iy + 1, seed) - Unit(ix, iy + 1, seed)) * fx;
  return top + (bottom - top) * fy;
}

// What makes a photograph compress the way it does: smooth shading at every scale (amplitude
// falling with the scale, as in natural scenes), objects with soft edges, and grain of about
// 2.5 gray levels on every pixel, so that no two neighbouring samples are reliably equal.
scanner::GrayImage Photograph() {
  scanner::GrayImage image;
  image.width = kWidth;
  image.height = kHeight;
  // Kept as doubles so that shading and objects add up without rounding or clipping until the
  // grain is in.
  std::vector<double> field(std::size_t(kWidth) * kHeight);
  const double periods[] = {900, 420, 200, 96, 48, 24, 12};
  const double amplitudes[] = {70, 45, 28, 16, 9, 5, 3};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      double v = 150 - 40.0 * y / kHeight;  // light falling off towards the bottom
      // Each scale has its own seed, 11 to 17. Subtracting 0.5 centres the noise, so amplitude 70
      // shifts a sample by at most 35 either way.
      for (int o = 0; o < 7; ++o) v += amplitudes[o] * (ValueNoise(x, y, periods[o], 11 + o) - 0.5);
      field[std::size_t(y) * kWidth + x] = v;
    }
  }
  // The ellipse's number and a property number take the place of x and y in the hash, giving each
  // ellipse its own centre, radii (30 to 410 pixels) and tone (-60 to 60).
  for (std::uint32_t k = 0; k < 80; ++k) {
    const double cx = Unit(k, 1, 99) * kWidth, cy = Unit(k, 2, 99) * kHeight;
    const double rx = 30 + Unit(k, 3, 99) * 380, ry = 30 + Unit(k, 4, 99) * 380;
    const double tone = (Unit(k, 5, 99) - 0.5) * 120;
    const int x0 = std::max(0, int(cx - rx - 3)), x1 = std::min(kWidth, int(cx + rx + 3));
    const int y0 = std::max(0, int(cy - ry - 3)), y1 = std::min(kHeight, int(cy + ry + 3));
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const double d = std::hypot((x - cx) / rx, (y - cy) / ry);
        // The share is 0.5 on the outline, where d is 1. With a shorter radius of 30 it reaches 1
        // at d = 0.975 and 0 at d = 1.025, 0.75 pixels to each side along that axis.
        const double inside = std::clamp((1 - d) * std::min(rx, ry) / 1.5 + 0.5, 0.0, 1.0);  // 1.5 px edge
        field[std::size_t(y) * kWidth + x] += tone * inside;
      }
    }
  }
  image.pixels.resize(field.size());
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Three uniform values summed and centred lie between -22.5 and 22.5, most often near 0.
      const double grain = (Unit(x, y, 1) + Unit(x, y, 2) + Unit(x, y, 3) - 1.5) * 15;
      const double v = std::round(field[std::size_t(y) * kWidth + x] + grain);
      // Clamping must come before the cast, since converting an out-of-range double to a byte is
      // undefined.
      image.pixels[std::size_t(y) * kWidth + x] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  }
  return image;
}

// A page of printed paragraphs, black on white, with `grain` levels of paper grain on every pixel.
scanner::GrayImage TextPage(double grain) {
#if !DOZ_BENCH_TEXT_PAGES
  (void)grain;
  throw std::runtime_error("the text pages need the tests' renderer (a build with the tests)");
#else
  // Rendered once and shared by the plain and the grainy page.
  static const fakes::ReadImage set = [] {
    const std::string paragraph =
        "Most of what people scan on a flatbed are documents: letters, invoices, contracts and the pages of a "
        "report. They keep them as one file, and they want to find a word in it later without reading every page "
        "again. A scanner that writes a searchable document saves them the trouble of typing the text. ";
    std::string text;
    for (int i = 0; i < 24; ++i) text += paragraph;
    return fakes::RenderParagraph(text, 11, kDpi, 7.5);
  }();
  scanner::GrayImage image;
  image.width = kWidth;
  image.height = kHeight;
  // Whatever the rendered text does not cover stays white; text beyond the page is cut off by the
  // loop bounds.
  image.pixels.assign(std::size_t(kWidth) * kHeight, 255);
  for (int y = 0; y < std::min(kHeight, set.height); ++y) {
    for (int x = 0; x < std::min(kWidth, set.width); ++x) {
      image.pixels[std::size_t(y) * kWidth + x] = set.gray[std::size_t(y) * std::size_t(set.width) + std::size_t(x)];
    }
  }
  if (grain > 0) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        std::uint8_t& sample = image.pixels[std::size_t(y) * kWidth + x];
        const double noise = (Unit(x, y, 4) + Unit(x, y, 5) + Unit(x, y, 6) - 1.5) * grain * 6;
        // Scaling takes white from 255 to 234.6, leaving room for grain above it; otherwise about
        // half the noise on white would be clipped away.
        sample = static_cast<std::uint8_t>(std::clamp(std::round(sample * 0.92 + noise), 0.0, 255.0));
      }
    }
  }
  return image;
#endif
}

BenchPage Scan(std::string name, const std::string& modeCommands, std::shared_ptr<const scanner::ImageSource> image) {
  scanner::EmulatorOptions options;
  options.image = std::move(image);
  scanner::Emulator emulator(options);
  // Kept apart from the text because a hex escape takes in all hex digits that follow: "\x1bE"
  // would be read as one character.
  const std::string esc = "\x1b";
  const std::string program = esc + "E" + esc + "*a300R" + esc + "*a300S" + modeCommands + esc + "*f0S";
  emulator.Write(std::span(reinterpret_cast<const std::uint8_t*>(program.data()), program.size()));
  // Asked for only after the commands are written; the page takes its size and row length from
  // this answer, not from the constants above.
  const scanner::ScanGeometry geometry = emulator.Geometry();
  BenchPage page;
  page.name = std::move(name);
  page.width = static_cast<int>(geometry.pixelsPerLine);
  page.height = static_cast<int>(geometry.lines);
  page.bitsPerPixel = geometry.bitsPerPixel;
  page.rowBytes = static_cast<std::size_t>(geometry.bytesPerLine);
  page.rows.resize(page.rowBytes * std::size_t(page.height));
  for (int y = 0; y < page.height; ++y) {
    std::span<std::uint8_t> row(page.rows.data() + page.rowBytes * std::size_t(y), page.rowBytes);
    // A read may return part of a row, so it repeats until the row is full. Zero bytes is an
    // error, or the loop would never end.
    for (std::size_t got = 0; got < row.size();) {
      const std::size_t n = emulator.Read(row.subspan(got));
      if (n == 0) throw std::runtime_error("the emulator stopped before the end of the page");
      got += n;
    }
  }
  return page;
}

BenchPage Make(PageKind kind) {
  // Shared by both photo kinds, and drawn on the first call whatever the kind.
  static const auto photograph = std::make_shared<scanner::PlacedImage>(Photograph(), kDpi);
  switch (kind) {
    case PageKind::kChartGray:
      return Scan("chart gray", "\x1b*a4T\x1b*a8G", nullptr);
    case PageKind::kChartLineArt:
      return Scan("chart line art", "\x1b*a0T", nullptr);
    case PageKind::kPhotoGray:
      return Scan("photo gray", "\x1b*a4T\x1b*a8G", photograph);
    case PageKind::kPhotoHalftone:
      return Scan("photo halftone", "\x1b*a3T\x1b*a0J", photograph);
    case PageKind::kTextGray:
      return Scan("text gray", "\x1b*a4T\x1b*a8G", std::make_shared<scanner::PlacedImage>(TextPage(0), kDpi));
    case PageKind::kNoisyTextGray:
      return Scan("noisy text gray", "\x1b*a4T\x1b*a8G", std::make_shared<scanner::PlacedImage>(TextPage(2.5), kDpi));
  }
  throw std::logic_error("unknown page");
}

}  // namespace

const BenchPage& Page(PageKind kind) {
  static std::map<PageKind, BenchPage> pages;
  auto it = pages.find(kind);
  // If Make throws, nothing is stored and the next call tries again. References handed out earlier
  // stay valid, since inserting into a std::map does not move its elements.
  if (it == pages.end()) it = pages.emplace(kind, Make(kind)).first;
  return it->second;
}

}  // namespace bench
