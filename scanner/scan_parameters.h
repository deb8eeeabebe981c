#pragma once

#include <cstdint>

namespace scanner {

// The platen in 1/720 inch: 8.5 x 14 inch.
inline constexpr int kPlatenWidth = 6120;
inline constexpr int kPlatenHeight = 10080;

struct Range {
  int min = 0;
  int max = 0;
};

enum class DataType { kLineArt = 0, kHalftone = 3, kGray = 4 };

enum class HalftonePattern {
  kClusteredDot8x8 = 0,
  kClusteredDot4x4 = 1,
  kBayer4x4 = 2,
  kVerticalLine4x4 = 3,
};

// Everything the "a" group sets, with the values a reset restores.
struct ScanParameters {
  int resolutionX = 300;                                        // R, dots per inch
  int resolutionY = 300;                                        // S
  int left = 0;                                                 // X, 1/720 inch
  int top = 0;                                                  // Y
  int width = kPlatenWidth;                                     // P
  int height = kPlatenHeight;                                   // Q
  DataType dataType = DataType::kLineArt;                       // T
  int grayBits = 8;                                             // G, as asked; the model decides what is sent
  HalftonePattern pattern = HalftonePattern::kClusteredDot8x8;  // J
  bool autoBackground = false;                                  // B
  bool normalPolarity = true;                                   // I: 1 means a larger sample is lighter
  bool mirror = false;                                          // M
  int scaleX = 100;                                             // E, percent
  int scaleY = 100;                                             // F
  int brightness = 0;                                           // L
  int contrast = 0;                                             // K
};

// What one scan of the current window sends.
struct ScanGeometry {
  std::int64_t pixelsPerLine = 0;
  std::int64_t bytesPerLine = 0;
  std::int64_t lines = 0;
  int bitsPerPixel = 1;
};

// floor(extent x resolution x scale / 72000): host and device must agree on this exactly.
std::int64_t PixelsForExtent(std::int64_t extent, std::int64_t resolution, std::int64_t scale);
std::int64_t BytesForPixels(std::int64_t pixels, int bitsPerPixel);

// grayBitsOfModel is 8 or 4: the depth the model sends in gray whatever G asked.
ScanGeometry ComputeGeometry(const ScanParameters& p, int grayBitsOfModel);

bool WindowOnPlaten(const ScanParameters& p);

}  // namespace scanner
