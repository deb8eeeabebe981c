#pragma once

#include <string>
#include <vector>

#include "scanner/image_source.h"

namespace scanner {

// The built-in test chart, drawn from its description at whatever position and pitch it is
// sampled, so any resolution, scale and window shows the same page: millimetre rulers, a caption,
// a 16-step gray ramp, a smooth gradient, line pairs, a zone plate, circles, and dark and faint
// print for the automatic background.
class TestChart : public ImageSource {
 public:
  TestChart();
  void SampleRow(double y, double x0, double dx, std::span<std::uint8_t> out) const override;

  // Chart coordinates are millimetres from the platen's top left corner.
  struct Shape {
    enum class Kind { kRect, kGradient, kBars, kZonePlate, kRing, kRuler, kText };
    Kind kind = Kind::kRect;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // bounding box
    int gray = 0;                           // ink, or the start of a gradient
    int gray2 = 255;                        // paper between bars, or the end of a gradient
    double size = 0;                        // bar period, ring radius, dot size of text, zone plate frequency
    double width = 0;                       // ring line width
    bool vertical = false;                  // bars across x (vertical stripes), or a ruler down the left edge
    std::string text;
  };

 private:
  // More shapes than this on one row are not drawn there.
  static constexpr std::size_t kMaxShapesPerRow = 64;

  std::vector<Shape> shapes_;
};

inline constexpr int kChartPaper = 255;

}  // namespace scanner
