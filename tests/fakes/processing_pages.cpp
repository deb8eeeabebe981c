/*
 * Builds synthetic pages in memory and converts them to and from the pixel layout of the
 * processing code. A page usually starts as a Sheet, gets pictures through Lay, and is then turned
 * or soiled before ToPixels or ToLineArt packs it; FromPixels goes the other way. Gray pages hold
 * one byte per pixel, row after row without padding, while 1-bit rows are padded to whole bytes
 * with a set bit meaning white. Randomness comes from a seed the caller passes, so a run can be
 * repeated.
 */
#include "tests/fakes/processing_pages.h"

#include <algorithm>
#include <cmath>

namespace fakes::pages {

Gray Sheet(double widthInches, double heightInches, std::uint8_t paper) {
  Gray page;
  // Rounds to the nearest pixel: 8.5 × 11 inches becomes 2550 × 3300.
  page.width = int(std::lround(widthInches * kDpi));
  page.height = int(std::lround(heightInches * kDpi));
  page.bitsPerSample = 8;
  page.dpi = kDpi;
  page.gray.assign(std::size_t(page.width) * std::size_t(page.height), paper);
  return page;
}

// Parts of the picture that fall outside the page are clipped, so x and y may be negative.
void Lay(Gray& page, const Gray& picture, int x, int y) {
  for (int row = 0; row < picture.height; ++row) {
    for (int col = 0; col < picture.width; ++col) {
      const int px = x + col, py = y + row;
      if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
      std::uint8_t& target = page.gray[std::size_t(py) * std::size_t(page.width) + std::size_t(px)];
      // Taking the darker value keeps ink already on the page where the picture's white background
      // covers it.
      target = std::min(target, picture.gray[std::size_t(row) * std::size_t(picture.width) + std::size_t(col)]);
    }
  }
}

Gray TextPage(const std::string& text, double points) {
  Gray page = Sheet(8.5, 11);
  Lay(page, fakes::RenderParagraph(text, points, kDpi, 6.0), kDpi / 2, kDpi / 2);
  return page;
}

// Walks the target pixels and looks up where each came from, so the result has no holes, as
// pushing source pixels forward would leave. Corners turned past the edge are lost because the
// size stays the same.
Gray Turned(const Gray& page, double degrees, std::uint8_t outside) {
  Gray out = page;
  const double a = degrees * 3.14159265358979323846 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  // The centre lies between pixels when a side is even: a width of 4 gives 1.5.
  const double cx = (page.width - 1) / 2.0, cy = (page.height - 1) / 2.0;
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      // Counter-clockwise on the screen (y down): the source lies clockwise of the target.
      const double dx = x - cx, dy = y - cy;
      // At 90 degrees c is 0 and s is 1, so the target one pixel right of the centre reads the
      // source one pixel below it: what was below moves to the right, which is counter-clockwise.
      const double sx = cx + c * dx - s * dy;
      const double sy = cy + s * dx + c * dy;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      // Neighbours are checked one by one, so a sample across the page's edge blends paper with
      // `outside` instead of reading past the row.
      auto at = [&](int px, int py) -> double {
        if (px < 0 || py < 0 || px >= page.width || py >= page.height) return outside;
        return page.gray[std::size_t(py) * std::size_t(page.width) + std::size_t(px)];
      };
      // The four neighbours are weighted by closeness. With fx = 0.25 and fy = 0 the result is
      // three quarters of the left pixel and one quarter of the right; the weights add up to 1, so
      // the value stays within 0 to 255.
      const double v = (1 - fy) * ((1 - fx) * at(x0, y0) + fx * at(x0 + 1, y0)) +
                       fy * ((1 - fx) * at(x0, y0 + 1) + fx * at(x0 + 1, y0 + 1));
      out.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)] = std::uint8_t(std::lround(v));
    }
  }
  return out;
}

Gray TurnedOrthogonal(const Gray& page, int clockwiseDegrees) {
  // Brings any turn into 0 to 3, negative ones included: -90 gives (-1 + 4) % 4 = 3, and 450 gives
  // 5 % 4 = 1. Degrees between multiples of 90 are cut towards zero.
  const int quads = ((clockwiseDegrees / 90) % 4 + 4) % 4;
  Gray out = page;
  // The pixel count is the same either way round, so the copied buffer already has the right size.
  if (quads % 2 == 1) std::swap(out.width, out.height);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      int tx = x, ty = y;
      if (quads == 1) {
        // A page 3 wide and 2 high becomes 2 wide and 3 high, and its top left pixel lands at x =
        // 1, y = 0, the new top right.
        tx = page.height - 1 - y;
        ty = x;
      } else if (quads == 2) {
        tx = page.width - 1 - x;
        ty = page.height - 1 - y;
      } else if (quads == 3) {
        tx = y;
        ty = page.width - 1 - x;
      }
      out.gray[std::size_t(ty) * std::size_t(out.width) + std::size_t(tx)] =
          page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)];
    }
  }
  return out;
}

// Noise is drawn before the specks from the same generator, so turning sigma on or off also moves
// the specks of a given seed. With sigma 0 the paper stays as it is. The page must not be empty
// and speckRadius not negative, or the ranges of the distributions would be invalid.
void Soil(Gray& page, double sigma, int specks, int speckRadius, unsigned seed) {
  std::mt19937 random(seed);
  if (sigma > 0) {
    std::normal_distribution<double> noise(0, sigma);
    // The clamp has to come before the cast: 250 + 12 would not fit a byte and becomes 255.
    for (std::uint8_t& p : page.gray) p = std::uint8_t(std::clamp(p + noise(random), 0.0, 255.0));
  }
  std::uniform_int_distribution<int> xs(0, page.width - 1), ys(0, page.height - 1), rs(0, speckRadius);
  for (int i = 0; i < specks; ++i) {
    const int cx = xs(random), cy = ys(random), r = rs(random);
    for (int y = cy - r; y <= cy + r; ++y) {
      for (int x = cx - r; x <= cx + r; ++x) {
        if (x < 0 || y < 0 || x >= page.width || y >= page.height) continue;
        // Keeps the disc within the square. Radius 1 drops the four corners and leaves a plus of
        // five pixels; radius 0 leaves one pixel.
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) continue;
        page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)] = 20;
      }
    }
  }
}

// Only the area both pages share is touched. The mirroring uses the other side's own width, so its
// right edge meets this page's left edge even when the widths differ.
void BleedThrough(Gray& page, const Gray& otherSide, std::uint8_t lightest) {
  // Scales the other side's darkness so that black lands on `lightest`. With 200 the share is 55 /
  // 255: black becomes 200, gray 128 becomes 228 and white stays 255.
  const double share = (255.0 - lightest) / 255.0;
  for (int y = 0; y < page.height && y < otherSide.height; ++y) {
    for (int x = 0; x < page.width && x < otherSide.width; ++x) {
      const std::uint8_t other =
          otherSide.gray[std::size_t(y) * std::size_t(otherSide.width) + std::size_t(otherSide.width - 1 - x)];
      const auto shine = std::uint8_t(std::lround(255 - (255 - other) * share));
      std::uint8_t& p = page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)];
      // The darker of the two wins, so print on this side is not lightened by the paper behind it.
      p = std::min(p, shine);
    }
  }
}

host::processing::Pixels ToPixels(const Gray& page) {
  host::processing::Pixels pixels;
  pixels.width = page.width;
  pixels.height = page.height;
  pixels.bitsPerPixel = 8;
  pixels.dpi = page.dpi;
  pixels.rows = page.gray;
  return pixels;
}

// A sample equal to the threshold counts as white; only darker ones become black.
host::processing::Pixels ToLineArt(const Gray& page, int threshold) {
  host::processing::Pixels pixels;
  pixels.width = page.width;
  pixels.height = page.height;
  pixels.bitsPerPixel = 1;
  pixels.dpi = page.dpi;
  const std::size_t rowBytes = (std::size_t(page.width) + 7) / 8;
  // Starting from all ones makes the padding bits at the row ends white without a separate step.
  pixels.rows.assign(rowBytes * std::size_t(page.height), 0xFF);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      if (page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)] < threshold) {
        // Clears one bit, leftmost pixel first: x = 9 clears 0x40 in byte 1.
        pixels.rows[std::size_t(y) * rowBytes + std::size_t(x) / 8] &= std::uint8_t(~(0x80 >> (x % 8)));
      }
    }
  }
  return pixels;
}

host::processing::Pixels RandomPixels(int width, int height, int bits, unsigned seed, double dpi) {
  host::processing::Pixels page;
  page.width = width;
  page.height = height;
  page.bitsPerPixel = bits;
  page.dpi = dpi;
  const std::size_t rowBytes = bits == 1 ? (std::size_t(width) + 7) / 8 : std::size_t(width);
  page.rows.resize(rowBytes * std::size_t(height));
  std::mt19937 random(seed);
  // The cast keeps the low 8 bits of each random number, which fill a whole byte whether it holds
  // one sample or eight.
  for (std::uint8_t& b : page.rows) b = std::uint8_t(random());
  // A width of 10 uses 2 bits of the last byte, and 0xFF >> 2 = 0x3F sets the other six. At a
  // multiple of 8 there is no padding, and the mask 0xFF would wipe out real pixels.
  if (bits == 1 && width % 8 != 0) {
    for (int y = 0; y < height; ++y)
      page.rows[std::size_t(y) * rowBytes + rowBytes - 1] |= std::uint8_t(0xFF >> (width % 8));
  }
  return page;
}

// The gray is one byte per pixel whatever the source, while bitsPerSample keeps the source's
// depth. Depths other than 1 are read as a byte per pixel.
Gray FromPixels(const host::processing::Pixels& pixels) {
  Gray page;
  page.width = pixels.width;
  page.height = pixels.height;
  page.bitsPerSample = pixels.bitsPerPixel;
  page.dpi = pixels.dpi;
  page.gray.resize(std::size_t(page.width) * std::size_t(page.height));
  const std::size_t rowBytes = pixels.bitsPerPixel == 1 ? (std::size_t(page.width) + 7) / 8 : std::size_t(page.width);
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      std::uint8_t v = 0;
      if (pixels.bitsPerPixel == 1) {
        v = (pixels.rows[std::size_t(y) * rowBytes + std::size_t(x) / 8] & (0x80 >> (x % 8))) ? 255 : 0;
      } else {
        v = pixels.rows[std::size_t(y) * rowBytes + std::size_t(x)];
      }
      page.gray[std::size_t(y) * std::size_t(page.width) + std::size_t(x)] = v;
    }
  }
  return page;
}

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::vector<std::string>& Paragraphs() {
  // Each paragraph is one literal split over lines, not a list missing its commas.
  // NOLINTBEGIN(bugprone-suspicious-missing-comma)
  static const std::vector<std::string> kParagraphs = {
      "The committee met on Tuesday morning to discuss the budget for the coming year. After a long "
      "debate about the cost of the new library building, the members agreed to postpone the decision "
      "until the architects had delivered their revised plans and a firm estimate of the running costs.",
      "Dear Sir, thank you for your letter of the fourth of March. We regret to inform you that the "
      "parts you ordered are no longer made by the factory. We have enclosed a list of replacements "
      "which fit the same machines and can be delivered within two weeks of your order.",
      "Rivers carry water from the mountains to the sea, and along the way they shape the land. A "
      "river cuts valleys, builds deltas and floods the plains, leaving behind the rich soil that "
      "farmers have valued since the first fields were ploughed thousands of years ago.",
      "Please read these instructions carefully before you install the heater. Keep the unit away "
      "from curtains and furniture, never cover the grille, and make sure that the room is well "
      "ventilated while the heater is running. Switch it off before you clean it.",
      "The train left the station at seven minutes past nine, exactly on time for once. Most of the "
      "passengers were reading their newspapers, while a small boy pressed his face against the "
      "window and counted the cows in the fields that passed by in the morning light.",
      "Invoice number four hundred and twelve covers the delivery of office furniture: six desks, "
      "twelve chairs, three filing cabinets and one large conference table. Payment is due within "
      "thirty days of the date of this invoice. Thank you for your custom.",
      "In the autumn the leaves of the maple turn red and gold, and the forest floor is covered with "
      "a soft carpet that rustles under every step. Squirrels hurry to bury their nuts, and the "
      "first frost arrives quietly one clear night towards the end of October.",
      "Minutes of the annual general meeting of the rowing club. The chairman opened the meeting and "
      "welcomed the new members. The treasurer reported a small surplus, and the members voted to "
      "spend it on new oars and a repair of the boathouse roof before the spring races.",
      "The recipe is simple. Mix the flour, the sugar and a pinch of salt in a large bowl, then add "
      "the butter and rub it in with your fingertips until the mixture looks like fine breadcrumbs. "
      "Stir in the milk, shape the dough and bake it in a hot oven for twenty minutes.",
      "Our survey of local businesses shows that most shops opened longer hours during the summer, "
      "when visitors filled the town. Many owners would like better parking and more frequent buses, "
      "and several asked the council to keep the market square free of traffic on Saturdays.",
  };
  // NOLINTEND(bugprone-suspicious-missing-comma)
  return kParagraphs;
}

}  // namespace fakes::pages
