#include "scanner/test_chart.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "scanner/bitmap_font.h"

namespace scanner {
namespace {

constexpr double kMmPerUnit = 25.4 / 720.0;
constexpr double kPlatenWidthMm = 215.9;
constexpr double kPlatenHeightMm = 355.6;

using Shape = TestChart::Shape;

Shape Rect(double x0, double y0, double x1, double y1, int gray) {
  Shape s;
  s.kind = Shape::Kind::kRect;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1, s.gray = gray;
  return s;
}

Shape Text(double x, double y, double dot, int gray, std::string text) {
  Shape s;
  s.kind = Shape::Kind::kText;
  s.x0 = x, s.y0 = y, s.size = dot, s.gray = gray;
  s.x1 = x + dot * kGlyphAdvance * static_cast<double>(text.size());
  s.y1 = y + dot * kGlyphHeight;
  s.text = std::move(text);
  return s;
}

Shape Bars(double x0, double y0, double x1, double y1, double linePairsPerMm, bool vertical) {
  Shape s;
  s.kind = Shape::Kind::kBars;
  s.x0 = x0, s.y0 = y0, s.x1 = x1, s.y1 = y1;
  s.gray = 0, s.gray2 = 255, s.size = 1.0 / linePairsPerMm, s.vertical = vertical;
  return s;
}

Shape Ring(double cx, double cy, double radius, double width) {
  Shape s;
  s.kind = Shape::Kind::kRing;
  s.x0 = cx - radius - width, s.x1 = cx + radius + width;
  s.y0 = cy - radius - width, s.y1 = cy + radius + width;
  s.size = radius, s.width = width, s.gray = 0;
  return s;
}

std::string Number(double v) {
  if (v == std::floor(v)) return std::to_string(static_cast<int>(v));
  std::string s = std::to_string(v);
  s.erase(s.find_last_not_of('0') + 1);
  return s;
}

std::vector<Shape> ChartShapes() {
  std::vector<Shape> shapes;
  // Rulers along the top and the left edge, numbered every centimetre.
  Shape top;
  top.kind = Shape::Kind::kRuler;
  top.x0 = 0, top.y0 = 0, top.x1 = kPlatenWidthMm, top.y1 = 4.0;
  shapes.push_back(top);
  Shape left = top;
  left.vertical = true;
  left.x1 = 4.0, left.y1 = kPlatenHeightMm;
  shapes.push_back(left);
  for (int cm = 1; cm * 10 < kPlatenWidthMm - 3; ++cm) {
    shapes.push_back(Text(cm * 10 + 0.5, 4.4, 0.3, 0, std::to_string(cm * 10)));
  }
  for (int cm = 1; cm * 10 < kPlatenHeightMm - 3; ++cm) {
    shapes.push_back(Text(4.4, cm * 10 + 0.4, 0.3, 0, std::to_string(cm * 10)));
  }

  shapes.push_back(Text(15, 12, 0.8, 0, "DOZ300U TEST CHART"));
  shapes.push_back(Text(15, 19, 0.35, 0, "PLATEN 8.5 X 14 IN - RULERS IN MM"));

  shapes.push_back(Text(15, 27, 0.35, 0, "16-STEP GRAY"));
  for (int k = 0; k < 16; ++k) {
    double x = 15 + k * 11.0;
    shapes.push_back(Rect(x, 30, x + 11, 46, 255 - 17 * k));
    shapes.push_back(Text(x + 3, 47.5, 0.3, 0, std::to_string(k)));
  }

  shapes.push_back(Text(15, 53, 0.35, 0, "GRADIENT"));
  Shape gradient = Rect(15, 56, 191, 68, 0);
  gradient.kind = Shape::Kind::kGradient;
  gradient.gray2 = 255;
  shapes.push_back(gradient);

  shapes.push_back(Text(15, 74, 0.35, 0, "LINE PAIRS PER MM"));
  const double frequencies[] = {0.5, 1, 2, 3, 4, 6};
  for (int i = 0; i < 6; ++i) {
    double x = 15 + i * 30.0;
    shapes.push_back(Bars(x, 78, x + 24, 98, frequencies[i], true));
    shapes.push_back(Bars(x, 101, x + 24, 121, frequencies[i], false));
    shapes.push_back(Text(x + 8, 123.5, 0.4, 0, Number(frequencies[i])));
  }

  shapes.push_back(Text(15, 133, 0.35, 0, "ZONE PLATE"));
  Shape zone;
  zone.kind = Shape::Kind::kZonePlate;
  zone.x0 = 60 - 42, zone.x1 = 60 + 42, zone.y0 = 182 - 42, zone.y1 = 182 + 42;
  zone.size = 4.0;  // line pairs per millimetre at the rim
  shapes.push_back(zone);

  shapes.push_back(Text(115, 133, 0.35, 0, "CIRCLES 5 MM APART"));
  for (int r = 5; r <= 40; r += 5) shapes.push_back(Ring(160, 182, r, 0.4));
  shapes.push_back(Rect(115, 181.8, 205, 182.2, 0));
  shapes.push_back(Rect(159.8, 137, 160.2, 227, 0));

  shapes.push_back(Text(15, 236, 0.35, 0, "AUTO BACKGROUND"));
  shapes.push_back(Rect(15, 240, 201, 284, 110));
  shapes.push_back(Text(20, 249, 0.7, 40, "DARK PAPER, DARKER PRINT"));
  shapes.push_back(Text(20, 265, 0.7, 40, "THE THRESHOLD FOLLOWS"));
  shapes.push_back(Text(20, 292, 0.7, 165, "FAINT PRINT ON WHITE"));

  shapes.push_back(Text(15, 340, 0.5, 0, "BOTTOM LEFT"));
  shapes.push_back(Text(150, 340, 0.5, 0, "BOTTOM RIGHT"));
  return shapes;
}

double Fraction(double v) { return v - std::floor(v); }

}  // namespace

TestChart::TestChart() : shapes_(ChartShapes()) {}

namespace {

// A row's pixel positions only ever grow (or, mirrored, only shrink), so the pixels that fall in
// [lo, hi) are one run, found by bisection with the very comparisons a pixel-by-pixel test makes.
struct Run {
  std::size_t begin = 0, end = 0;
};

Run RunWithin(std::span<const double> xs, bool rising, double lo, double hi) {
  auto first = [&](auto predicate) {
    return static_cast<std::size_t>(std::partition_point(xs.begin(), xs.end(), predicate) - xs.begin());
  };
  if (rising) {
    return {first([lo](double x) { return x < lo; }), first([hi](double x) { return x < hi; })};
  }
  return {first([hi](double x) { return x >= hi; }), first([lo](double x) { return x >= lo; })};
}

// Inside a ring's line exactly when |hypot(dx, dy) - radius| <= width / 2. Squared distances
// that are clearly inside or outside decide without the square root; only the few pixels within
// a hair of the line's edges ask hypot, so every pixel comes out as hypot would have it.
class RingTest {
 public:
  RingTest(double radius, double width) : radius_(radius), halfWidth_(width / 2) {
    constexpr double kMargin = 1e-7;  // relative; far above any rounding of the squares
    const double inner = radius - halfWidth_, outer = radius + halfWidth_;
    surelyOutBelow_ = inner > 0 ? Square(inner * (1 - kMargin)) : -1.0;
    surelyInFrom_ = inner > 0 ? Square(inner * (1 + kMargin)) : 0.0;
    surelyInBelow_ = Square(outer * (1 - kMargin));
    surelyOutAbove_ = Square(outer * (1 + kMargin));
  }
  bool Inside(double dx, double dy) const {
    const double q = dx * dx + dy * dy;
    if (q < surelyOutBelow_ || q > surelyOutAbove_) return false;
    if (q >= surelyInFrom_ && q < surelyInBelow_) return true;
    return std::abs(std::hypot(dx, dy) - radius_) <= halfWidth_;
  }
  // Half the width of the hole in the ring on a row dy from its centre, shrunk so that every
  // pixel within it is surely outside by Inside's own arithmetic; 0 where that leaves nothing.
  double HoleHalfWidth(double dy) const {
    const double room = surelyOutBelow_ - dy * dy;
    if (surelyOutBelow_ <= 0 || room <= surelyOutBelow_ * 1e-6) return 0;
    const double half = std::sqrt(room) * (1 - 1e-8);
    return half > 1e-3 ? half : 0;
  }

 private:
  static double Square(double v) { return v * v; }
  double radius_, halfWidth_;
  double surelyOutBelow_, surelyInFrom_, surelyInBelow_, surelyOutAbove_;
};

// The zone plate's gray, 128 + lround(127 cos(phase)) for phase >= 0, as std::cos would give it.
// A short series is accurate to about 1e-13 here; only where 127 cos(phase) comes within 1e-6 of
// a rounding boundary, which almost never happens, is std::cos asked to decide.
int ZoneGray(double phase) {
  constexpr double kTwoOverPi = 2 / std::numbers::pi;
  constexpr double kHalfPiHigh = 1.5707963267948966;    // pi/2 to double precision
  constexpr double kHalfPiLow = 6.123233995736766e-17;  // and what that leaves off
  // Truncation is the floor here: everything it is applied to is positive.
  const auto whole = static_cast<long long>(phase * kTwoOverPi + 0.5);
  const auto quadrant = static_cast<double>(whole);
  const double r = (phase - quadrant * kHalfPiHigh) - quadrant * kHalfPiLow;  // |r| <= pi/4
  const double r2 = r * r;
  const double cosine =
      1 + r2 * (-1.0 / 2 +
                r2 * (1.0 / 24 +
                      r2 * (-1.0 / 720 +
                            r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600 +
                                                                             r2 * (-1.0 / 87178291200.0 +
                                                                                   r2 * (1.0 / 20922789888000.0))))))));
  const double sine =
      r * (1 + r2 * (-1.0 / 6 +
                     r2 * (1.0 / 120 +
                           r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 +
                                                     r2 * (-1.0 / 39916800 + r2 * (1.0 / 6227020800.0 +
                                                                                   r2 * (-1.0 / 1307674368000.0))))))));
  double c = 0;
  switch (whole & 3) {
    case 0:
      c = cosine;
      break;
    case 1:
      c = -sine;
      break;
    case 2:
      c = -cosine;
      break;
    default:
      c = sine;
      break;
  }
  // 128 + lround(v) is the floor of v + 128.5, which is at least 1.
  const double shifted = 127 * c + 128.5;
  const int gray = static_cast<int>(shifted);
  constexpr double kMargin = 1e-6;
  if (shifted - gray < kMargin || gray + 1 - shifted < kMargin) {
    return 128 + static_cast<int>(std::lround(127 * std::cos(phase)));
  }
  return gray;
}

// Draws one shape over the run of pixels that lie in its bounding box; out holds what lies
// below, xs the pixels' positions in millimetres. Every ink is a gray in 0..255.
void Draw(const Shape& s, double y, std::span<const double> xs, std::span<std::uint8_t> out) {
  const std::size_t n = out.size();
  auto ink = [&s](bool on, std::uint8_t under) { return on ? static_cast<std::uint8_t>(s.gray) : under; };
  switch (s.kind) {
    case Shape::Kind::kRect:
      std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(s.gray));
      return;
    case Shape::Kind::kGradient:
      for (std::size_t i = 0; i < n; ++i) {
        out[i] =
            static_cast<std::uint8_t>(s.gray + static_cast<int>((s.gray2 - s.gray) * (xs[i] - s.x0) / (s.x1 - s.x0)));
      }
      return;
    case Shape::Kind::kBars: {
      auto bar = [&s](double along) {
        return static_cast<std::uint8_t>(Fraction(along / s.size) < 0.5 ? s.gray : s.gray2);
      };
      if (!s.vertical) {
        std::fill(out.begin(), out.end(), bar(y - s.y0));
        return;
      }
      for (std::size_t i = 0; i < n; ++i) out[i] = bar(xs[i] - s.x0);
      return;
    }
    case Shape::Kind::kZonePlate: {
      const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2, rim = (s.x1 - s.x0) / 2;
      const double dy2 = (y - cy) * (y - cy);
      for (std::size_t i = 0; i < n; ++i) {
        const double r2 = (xs[i] - cx) * (xs[i] - cx) + dy2;
        if (r2 > rim * rim) continue;
        // The local frequency grows linearly with the radius up to s.size at the rim.
        const double phase = std::numbers::pi * s.size * r2 / rim;
        out[i] = static_cast<std::uint8_t>(ZoneGray(phase));
      }
      return;
    }
    case Shape::Kind::kRing: {
      const double cx = (s.x0 + s.x1) / 2, cy = (s.y0 + s.y1) / 2;
      const RingTest ring(s.size, s.width);
      // The pixels in the hole are left as they are: only the two crossings of the line are drawn.
      const double hole = ring.HoleHalfWidth(y - cy);
      const Run skip = hole > 0 ? RunWithin(xs, xs.front() <= xs.back(), cx - hole, cx + hole) : Run{};
      auto draw = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) out[i] = ink(ring.Inside(xs[i] - cx, y - cy), out[i]);
      };
      if (skip.begin < skip.end) {
        draw(0, skip.begin);
        draw(skip.end, n);
      } else {
        draw(0, n);
      }
      return;
    }
    case Shape::Kind::kRuler: {
      // A mark where the position along the ruler is within 0.1 mm of a whole millimetre.
      auto mark = [](double along, double across) {
        const long whole = std::lround(along);
        if (std::abs(along - static_cast<double>(whole)) > 0.1) return false;
        const double length = whole % 10 == 0 ? 4.0 : whole % 5 == 0 ? 2.5 : 1.5;
        return across < length;
      };
      if (s.vertical) {
        // Along the ruler is down the page: one mark, or none, for the whole row.
        const long whole = std::lround(y);
        if (std::abs(y - static_cast<double>(whole)) > 0.1) return;
        for (std::size_t i = 0; i < n; ++i) out[i] = ink(mark(y, xs[i]), out[i]);
        return;
      }
      for (std::size_t i = 0; i < n; ++i) out[i] = ink(mark(xs[i], y), out[i]);
      return;
    }
    case Shape::Kind::kText: {
      const int row = static_cast<int>((y - s.y0) / s.size);
      std::size_t glyphIndex = s.text.size();
      const Glyph* glyph = nullptr;
      for (std::size_t i = 0; i < n; ++i) {
        const int column = static_cast<int>((xs[i] - s.x0) / s.size);
        const auto index = static_cast<std::size_t>(column / kGlyphAdvance);
        if (index >= s.text.size()) continue;
        if (index != glyphIndex) glyph = &GlyphFor(s.text[glyphIndex = index]);
        out[i] = ink(GlyphDot(*glyph, column % kGlyphAdvance, row), out[i]);
      }
      return;
    }
  }
}

}  // namespace

namespace {

// The pixels' positions across a row in millimetres. Every row of a scan has the same, so they are
// worked out once for the rows that follow on the same thread (a quarter of the chart's time went
// into doing it for each row); each thread keeps its own.
class RowPositions {
 public:
  std::span<const double> For(double x0, double dx, std::size_t n) {
    if (n != xs_.size() || x0 != x0_ || dx != dx_) {
      xs_.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        // The same value as from the unsigned index, in one conversion instead of several.
        xs_[i] = (x0 + dx * static_cast<double>(static_cast<std::int64_t>(i))) * kMmPerUnit;
      }
      x0_ = x0;
      dx_ = dx;
    }
    return xs_;
  }

 private:
  std::vector<double> xs_;
  double x0_ = 0, dx_ = 0;
};

}  // namespace

void TestChart::SampleRow(double y, double x0, double dx, std::span<std::uint8_t> out) const {
  const double ymm = y * kMmPerUnit;
  // Paper, and the white lid beyond the platen's edges.
  std::fill(out.begin(), out.end(), static_cast<std::uint8_t>(kChartPaper));
  thread_local RowPositions positions;
  const std::span<const double> xs = positions.For(x0, dx, out.size());
  // Only a handful of shapes cross any one row, each over one run of pixels; drawn one after the
  // other in the chart's order, each pixel sees the same shapes in the same order.
  std::size_t count = 0;
  for (const auto& s : shapes_) {
    if (!(ymm >= s.y0 && ymm < s.y1)) continue;
    if (count++ == kMaxShapesPerRow) break;
    const Run run = RunWithin(xs, dx >= 0, s.x0, s.x1);
    if (run.begin >= run.end) continue;
    const std::size_t length = run.end - run.begin;
    Draw(s, ymm, std::span<const double>(xs).subspan(run.begin, length), out.subspan(run.begin, length));
  }
}

}  // namespace scanner
