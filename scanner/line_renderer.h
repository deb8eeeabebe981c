#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "scanner/halftone.h"
#include "scanner/image_source.h"
#include "scanner/scan_parameters.h"

namespace scanner {

// Turns rows of the platen into device lines for one scan: sampling at the scan's pitch, the
// tone curve, then thresholding, dithering or quantising, polarity and packing. Lines must be
// asked in order (the automatic background carries over from line to line); the memory held is
// a few rows, whatever the length of the page.
class LineRenderer {
 public:
  LineRenderer(const ScanParameters& parameters, const ScanGeometry& geometry, const ImageSource& source);

  // out must hold geometry.bytesPerLine bytes.
  void Render(std::int64_t line, std::span<std::uint8_t> out);

  // Whether a line comes out the same whoever renders the lines before it: all but the automatic
  // background, which carries over from line to line.
  bool LinesIndependent() const { return background_.empty(); }

  static constexpr int kFixedThreshold = 128;

 private:
  void UpdateBackground();
  // Packs the line's samples into bits, 1 for white, a byte of eight at a time.
  void PackBits(std::int64_t line, std::span<std::uint8_t> out) const;

  ScanParameters parameters_;
  ScanGeometry geometry_;
  const ImageSource& source_;
  std::array<std::uint8_t, 256> tone_{};
  bool toneIsIdentity_ = false;
  std::optional<HalftoneScreen> screen_;
  // Whether a sample as the source gives it makes a white bit, the tone curve, the threshold and
  // the polarity folded in: one table of 256 for the fixed threshold, one for each place of the
  // halftone screen (row after row of it); empty with the automatic background.
  std::vector<std::uint8_t> whiteBits_;
  std::vector<std::uint8_t> samples_;
  std::vector<float> background_;          // per column, only with the automatic background
  std::vector<float> forward_, backward_;  // the two followers along the line
  float backgroundDecay_ = 0;              // gray levels per pixel
  double pitchX_ = 0, pitchY_ = 0;         // 1/720 inch per pixel
};

}  // namespace scanner
