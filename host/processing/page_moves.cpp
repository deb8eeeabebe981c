#include "host/processing/page_moves.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <thread>
#include <vector>

#include "host/processing/band_pool.h"

namespace host::processing {
namespace {

constexpr double kPi = 3.14159265358979323846;

PixPtr Checked(PIX* pix) {
  if (pix == nullptr) throw std::bad_alloc();
  return PixPtr(pix);
}

std::size_t RowBytes(int width, int bits) { return bits == 1 ? (std::size_t(width) + 7) / 8 : std::size_t(width); }

}  // namespace

void ReserveRows(std::vector<std::uint8_t>& rows, std::size_t size) {
  rows.reserve(size);
  // A page's ten megabytes in small pages cost a fault each, one after the other, as the vector
  // clears them: in large pages they are a handful.
  constexpr std::size_t kLarge = std::size_t{2} << 20;
  std::uint8_t* base = rows.data();
  const std::size_t skip = (kLarge - reinterpret_cast<std::uintptr_t>(base) % kLarge) % kLarge;
  if (size >= skip + kLarge) ::madvise(base + skip, (size - skip) / kLarge * kLarge, MADV_HUGEPAGE);
}

namespace {

Pixels Empty(int width, int height, int bits, double dpi) {
  Pixels page;
  page.width = width;
  page.height = height;
  page.bitsPerPixel = bits;
  page.dpi = dpi;
  const std::size_t size = RowBytes(width, bits) * std::size_t(std::max(height, 0));
  ReserveRows(page.rows, size);
  page.rows.resize(size);
  return page;
}

// Leptonica's 8-bit images hold four samples a word, the first in the most significant byte.
void PutGrayRow(l_uint32* line, const std::uint8_t* samples, int count, int wpl) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(line);
  std::memcpy(bytes, samples, std::size_t(count));
  std::memset(bytes + count, 0, std::size_t(wpl) * 4 - std::size_t(count));
  for (int i = 0; i < wpl; ++i) line[i] = __builtin_bswap32(line[i]);
}

// White past a line-art row's end, as the scanner's rows are.
void WhitenPadding(std::uint8_t* row, int width) {
  if (width % 8 != 0) row[(width - 1) / 8] |= std::uint8_t(0xFF >> (width % 8));
}

// Rows [first, last) of the sketch of an 8-bit page.
void SketchRows(const Pixels& page, PIX* sketch, int first, int last) {
  const int w = int(pixGetWidth(sketch));
  const int wpl = pixGetWpl(sketch);
  l_uint32* data = pixGetData(sketch);
  const std::size_t inRow = std::size_t(page.width);
  std::vector<std::uint8_t> pairs(inRow), samples(static_cast<std::size_t>(w));
  for (int y = first; y < last; ++y) {
    const std::uint8_t* a = page.rows.data() + std::size_t(2 * y) * inRow;
    const std::uint8_t* b = a + inRow;
    for (std::size_t x = 0; x < inRow; ++x) pairs[x] = std::min(a[x], b[x]);
    for (int x = 0; x < w; ++x)
      samples[std::size_t(x)] = std::min(pairs[2 * std::size_t(x)], pairs[2 * std::size_t(x) + 1]);
    PutGrayRow(data + std::size_t(y) * std::size_t(wpl), samples.data(), w, wpl);
  }
}

PixPtr NewSketch(const Pixels& page) {
  PixPtr sketch = Checked(pixCreateNoInit(page.width / 2, page.height / 2, 8));
  const int dpi = int(std::lround(page.dpi / 2));
  pixSetResolution(sketch.get(), dpi, dpi);
  return sketch;
}

}  // namespace

void InBands(int rows, const std::function<void(int, int)>& f, int align, int minRows) {
  // A few threads: the page is processed once the scan has ended, so the reader and the encoder are
  // not waiting for the cores; the interpolation still gains from the sixth, past it the bands wait
  // on memory.
  const int threads = std::clamp(int(std::thread::hardware_concurrency()), 1, 6);
  const int bands = std::clamp(rows / minRows, 1, threads);
  if (bands == 1) {
    f(0, rows);
    return;
  }
  const auto edge = [&](int b) { return b == bands ? rows : rows * b / bands / align * align; };
  // A band that fails (memory) fails the whole, on the caller's thread, once every band has ended.
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(bands));
  const auto band = [&](int b) {
    try {
      f(edge(b), edge(b + 1));
    } catch (...) {
      failures[std::size_t(b)] = std::current_exception();
    }
  };
  RunBands(bands, band);
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

Pixels TurnedPixels(const Pixels& page, int clockwiseDegrees) {
  const int quads = ((clockwiseDegrees / 90) % 4 + 4) % 4;
  if (quads == 0) return page;
  if (page.bitsPerPixel == 1) {
    // Line art is an eighth of the size; Leptonica's word-wise turns are quick enough for it.
    PixPtr pix = ToPix(page);
    return FromPix(Checked(pixRotateOrth(pix.get(), quads)).get(), page.dpi);
  }
  const int w = page.width, h = page.height;
  const bool sideways = quads != 2;
  Pixels out = Empty(sideways ? h : w, sideways ? w : h, 8, page.dpi);
  const std::uint8_t* in = page.rows.data();
  std::uint8_t* target = out.rows.data();
  const int outW = out.width;
  InBands(out.height, [&](int first, int last) {
    if (!sideways) {
      for (int r = first; r < last; ++r) {
        const std::uint8_t* source = in + std::size_t(h - 1 - r) * std::size_t(w);
        std::reverse_copy(source, source + w, target + std::size_t(r) * std::size_t(outW));
      }
      return;
    }
    // In tiles, so that the column read for a row of the result stays in the cache for the next rows.
    constexpr int kTile = 64;
    for (int r0 = first; r0 < last; r0 += kTile) {
      const int r1 = std::min(last, r0 + kTile);
      for (int c0 = 0; c0 < outW; c0 += kTile) {
        const int c1 = std::min(outW, c0 + kTile);
        for (int r = r0; r < r1; ++r) {
          std::uint8_t* line = target + std::size_t(r) * std::size_t(outW);
          if (quads == 1) {
            // Clockwise: the result's row r is the page's column r read from the bottom up.
            for (int c = c0; c < c1; ++c) line[c] = in[std::size_t(h - 1 - c) * std::size_t(w) + std::size_t(r)];
          } else {
            for (int c = c0; c < c1; ++c) line[c] = in[std::size_t(c) * std::size_t(w) + std::size_t(w - 1 - r)];
          }
        }
      }
    }
  });
  return out;
}

Pixels RotatedPixels(const Pixels& page, double degrees, PixPtr* sketch, const Box* window) {
  const int w = page.width, h = page.height;
  const bool gray = page.bitsPerPixel != 1;
  if (w < 2 || h < 2) {
    Pixels out = window != nullptr ? ClippedPixels(page, *window) : page;
    if (sketch != nullptr) *sketch = SketchOf(out);
    return out;
  }
  const int ox = window != nullptr ? window->left : 0, oy = window != nullptr ? window->top : 0;
  const int ow = window != nullptr ? window->width : w, oh = window != nullptr ? window->height : h;
  Pixels out = Empty(ow, oh, page.bitsPerPixel, page.dpi);
  if (sketch != nullptr && gray) *sketch = NewSketch(out);
  // Leptonica's sense and centre: the result's (x, y) shows the page at
  // (xc + dx cos a + dy sin a, yc - dx sin a + dy cos a), dx and dy from the centre (w / 2, h / 2).
  const double radians = degrees * kPi / 180.0;
  const double cosa = std::cos(radians), sina = std::sin(radians);
  const int xc = w / 2, yc = h / 2;
  constexpr double kOne = 65536.0;
  const auto stepX = std::int32_t(std::lround(cosa * kOne));
  const auto stepY = std::int32_t(std::lround(-sina * kOne));
  const std::size_t inRow = RowBytes(w, page.bitsPerPixel);
  const std::size_t outRow = RowBytes(ow, page.bitsPerPixel);
  const std::uint8_t* in = page.rows.data();
  std::uint8_t* target = out.rows.data();
  InBands(
      oh,
      [&](int first, int last) {
        for (int y = first; y < last; ++y) {
          const double dy = y + oy - yc, dx = ox - xc;
          auto sx = std::int32_t(std::lround((xc + dx * cosa + dy * sina) * kOne));
          auto sy = std::int32_t(std::lround((yc - dx * sina + dy * cosa) * kOne));
          std::uint8_t* line = target + std::size_t(y) * outRow;
          if (gray) {
            // Where the row reads the page at all is one stretch: white before and after it, and
            // inside it no test per pixel.
            const auto inside = [&](int x) {
              const std::int32_t xi = (sx + x * stepX) >> 16, yi = (sy + x * stepY) >> 16;
              return xi >= 0 && yi >= 0 && xi <= w - 2 && yi <= h - 2;
            };
            int begin = 0, end = ow;
            while (begin < ow && !inside(begin)) ++begin;
            while (end > begin && !inside(end - 1)) --end;
            std::memset(line, 255, std::size_t(begin));
            std::memset(line + end, 255, std::size_t(ow - end));
            std::int32_t px = sx + begin * stepX, py = sy + begin * stepY;
            // In runs that read the same two rows of the page at a fixed offset from the result's
            // column (some tens of pixels at a few degrees), so the loop over a run reads the
            // page's rows in order and the compiler can vectorise it.
            const std::int32_t drift = stepX - 65536;
            for (int x = begin; x < end;) {
              const std::int32_t xi = px >> 16, yi = py >> 16;
              int n = end - x;
              const std::int32_t yFraction = py - (yi << 16), xFraction = px - (xi << 16);
              if (stepY > 0) n = std::min(n, (65536 - yFraction + stepY - 1) / stepY);
              if (stepY < 0) n = std::min(n, yFraction / -stepY + 1);
              if (drift > 0) n = std::min(n, (65536 - xFraction + drift - 1) / drift);
              if (drift < 0) n = std::min(n, xFraction / -drift + 1);
              n = std::max(n, 1);
              const std::uint8_t* r0 = in + std::size_t(yi) * inRow + std::size_t(xi);
              const std::uint8_t* r1 = r0 + inRow;
              std::uint8_t* o = line + x;
              for (int k = 0; k < n; ++k) {
                const std::int32_t xf = ((px + k * stepX) >> 8) & 255, yf = ((py + k * stepY) >> 8) & 255;
                const std::int32_t a = r0[k], b = r0[k + 1], c = r1[k], d = r1[k + 1];
                const std::int32_t top = (a << 8) + (b - a) * xf;
                const std::int32_t bottom = (c << 8) + (d - c) * xf;
                o[k] = std::uint8_t(((top << 8) + (bottom - top) * yf + 32768) >> 16);
              }
              x += n;
              px += n * stepX;
              py += n * stepY;
            }
          } else {
            // Sampled: every pixel of the result is one of the page's, so line art keeps two tones.
            std::memset(line, 0xFF, outRow);
            sx += 32768;
            sy += 32768;
            for (int x = 0; x < ow; ++x, sx += stepX, sy += stepY) {
              const std::int32_t xi = sx >> 16, yi = sy >> 16;
              if (xi < 0 || yi < 0 || xi >= w || yi >= h) continue;
              const std::uint8_t byte = in[std::size_t(yi) * inRow + std::size_t(xi >> 3)];
              if (((byte >> (7 - (xi & 7))) & 1) == 0) line[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
            }
          }
        }
        // The band's part of the sketch while its rows are still in the cache.
        if (sketch != nullptr && gray) SketchRows(out, sketch->get(), first / 2, std::min(last / 2, oh / 2));
      },
      2);
  if (sketch != nullptr && !gray) *sketch = SketchOf(out);
  return out;
}

Pixels ClippedPixels(const Pixels& page, const Box& box) {
  Pixels out = Empty(box.width, box.height, page.bitsPerPixel, page.dpi);
  const std::size_t inRow = RowBytes(page.width, page.bitsPerPixel);
  const std::size_t outRow = RowBytes(box.width, page.bitsPerPixel);
  for (int y = 0; y < box.height; ++y) {
    const std::uint8_t* source = page.rows.data() + std::size_t(box.top + y) * inRow;
    std::uint8_t* line = out.rows.data() + std::size_t(y) * outRow;
    if (page.bitsPerPixel != 1) {
      std::memcpy(line, source + box.left, outRow);
      continue;
    }
    const int shift = box.left % 8;
    const std::size_t from = std::size_t(box.left / 8);
    for (std::size_t i = 0; i < outRow; ++i) {
      const unsigned high = source[from + i];
      const unsigned low = from + i + 1 < inRow ? source[from + i + 1] : 0xFFu;
      line[i] = std::uint8_t(((high << 8 | low) << shift) >> 8);
    }
    WhitenPadding(line, box.width);
  }
  return out;
}

PixPtr SketchOf(const Pixels& page) {
  if (page.bitsPerPixel == 1 || page.width < 2 || page.height < 2) {
    PixPtr pix = ToPix(page);
    return SketchOf(pix.get());
  }
  PixPtr sketch = NewSketch(page);
  InBands(page.height / 2, [&](int first, int last) { SketchRows(page, sketch.get(), first, last); });
  return sketch;
}

PixPtr InkOf(PIX* gray, int level) {
  const int w = int(pixGetWidth(gray)), h = int(pixGetHeight(gray));
  PixPtr ink = Checked(pixCreateNoInit(w, h, 1));
  pixCopyResolution(ink.get(), gray);
  const l_uint32* in = pixGetData(gray);
  l_uint32* out = pixGetData(ink.get());
  const int inWpl = pixGetWpl(gray), outWpl = pixGetWpl(ink.get());
  InBands(
      h,
      [&](int first, int last) {
        for (int y = first; y < last; ++y) {
          const l_uint32* line = in + std::size_t(y) * std::size_t(inWpl);
          l_uint32* bits = out + std::size_t(y) * std::size_t(outWpl);
          for (int word = 0; word < outWpl; ++word) {
            // 32 samples a word, the first in its most significant bit; the bits past the row's end clear.
            l_uint32 value = 0;
            const int x0 = 32 * word, x1 = std::min(w, x0 + 32);
            for (int x = x0; x < x1; ++x) value |= l_uint32(GET_DATA_BYTE(line, x) < level) << (31 - (x - x0));
            bits[word] = value;
          }
        }
      },
      1, 256);
  return ink;
}

PixPtr HalvedByMean(PIX* gray) {
  const int w = int(pixGetWidth(gray)) / 2, h = int(pixGetHeight(gray)) / 2;
  if (w < 1 || h < 1) return Checked(pixScaleAreaMap2(gray));
  PixPtr half = Checked(pixCreateNoInit(w, h, 8));
  pixCopyResolution(half.get(), gray);
  pixScaleResolution(half.get(), 0.5f, 0.5f);
  const l_uint32* in = pixGetData(gray);
  l_uint32* out = pixGetData(half.get());
  const int inWpl = pixGetWpl(gray), outWpl = pixGetWpl(half.get());
  InBands(h, [&](int first, int last) {
    for (int y = first; y < last; ++y) {
      const l_uint32* top = in + std::size_t(2 * y) * std::size_t(inWpl);
      const l_uint32* bottom = top + inWpl;
      l_uint32* line = out + std::size_t(y) * std::size_t(outWpl);
      for (int x = 0; x < w; ++x) {
        const unsigned sum = GET_DATA_BYTE(top, 2 * x) + GET_DATA_BYTE(top, 2 * x + 1) + GET_DATA_BYTE(bottom, 2 * x) +
                             GET_DATA_BYTE(bottom, 2 * x + 1);
        SET_DATA_BYTE(line, x, sum / 4);
      }
    }
  });
  return half;
}

PixPtr RotatedSketch(PIX* sketch, double degrees) {
  const double dpi = pixGetXRes(sketch) > 0 ? double(pixGetXRes(sketch)) : 150;
  return ToPix(RotatedPixels(FromPix(sketch, dpi), degrees));
}

PixPtr SketchOf(PIX* pix) {
  if (pixGetWidth(pix) < 2 || pixGetHeight(pix) < 2) {
    // Too small to halve (a scan area of a pixel or a strip of one row): the page is its own
    // sketch, and the analyses find nothing on it.
    PixPtr gray = Checked(pixGetDepth(pix) == 1 ? pixConvert1To8(nullptr, pix, 255, 0) : pixConvertTo8(pix, 0));
    return gray;
  }
  if (pixGetDepth(pix) == 1) {
    PixPtr any = Checked(pixReduceRankBinary2(pix, 1, nullptr));
    return Checked(pixConvert1To8(nullptr, any.get(), 255, 0));
  }
  PixPtr gray = Checked(pixGetDepth(pix) == 8 ? pixClone(pix) : pixConvertTo8(pix, 0));
  return Checked(pixScaleGrayMinMax2(gray.get(), L_CHOOSE_MIN));
}

PixPtr HalfSizeOf(const Pixels& page) {
  const int w = page.width / 2, h = page.height / 2;
  if (page.bitsPerPixel == 1 || w < 1 || h < 1) {
    PixPtr pix = ToPix(page);
    PixPtr gray = Checked(pixConvertTo8(pix.get(), 0));
    return Checked(pixScaleAreaMap2(gray.get()));
  }
  PixPtr half = Checked(pixCreateNoInit(w, h, 8));
  const int wpl = pixGetWpl(half.get());
  l_uint32* data = pixGetData(half.get());
  const std::size_t inRow = std::size_t(page.width);
  InBands(h, [&](int first, int last) {
    std::vector<std::uint16_t> pairs(inRow);
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(w));
    for (int y = first; y < last; ++y) {
      const std::uint8_t* a = page.rows.data() + std::size_t(2 * y) * inRow;
      const std::uint8_t* b = a + inRow;
      for (std::size_t x = 0; x < inRow; ++x) pairs[x] = std::uint16_t(a[x] + b[x]);
      for (int x = 0; x < w; ++x) {
        samples[std::size_t(x)] = std::uint8_t((pairs[2 * std::size_t(x)] + pairs[2 * std::size_t(x) + 1] + 2) / 4);
      }
      PutGrayRow(data + std::size_t(y) * std::size_t(wpl), samples.data(), w, wpl);
    }
  });
  const int dpi = int(std::lround(page.dpi / 2));
  pixSetResolution(half.get(), dpi, dpi);
  return half;
}

}  // namespace host::processing
