#include "scanner/line_renderer.h"

#include <algorithm>

#include "scanner/tone_curve.h"

namespace scanner {
namespace {

// The background estimate may fall by the full scale over this distance (1/720 inch, 4 mm):
// slow enough that print strokes do not drag it down, fast enough to follow a tinted area.
constexpr double kBackgroundFallDistance = 4.0 * 720.0 / 25.4;
// Ink is what is clearly darker than the paper around it.
constexpr float kBackgroundInkRatio = 0.8f;

}  // namespace

LineRenderer::LineRenderer(const ScanParameters& parameters, const ScanGeometry& geometry, const ImageSource& source)
    : parameters_(parameters),
      geometry_(geometry),
      source_(source),
      tone_(MakeToneCurve(parameters.brightness, parameters.contrast)),
      samples_(static_cast<std::size_t>(geometry.pixelsPerLine)) {
  toneIsIdentity_ = true;
  for (int v = 0; v < 256; ++v) toneIsIdentity_ = toneIsIdentity_ && tone_[v] == v;
  pitchX_ = 72000.0 / (static_cast<double>(parameters.resolutionX) * parameters.scaleX);
  pitchY_ = 72000.0 / (static_cast<double>(parameters.resolutionY) * parameters.scaleY);
  if (parameters.dataType == DataType::kHalftone) screen_.emplace(parameters.pattern);
  const bool invert = !parameters.normalPolarity;
  if (screen_) {
    const int size = screen_->Size();
    whiteBits_.resize(std::size_t(size) * std::size_t(size) * 256);
    for (int row = 0; row < size; ++row) {
      for (int column = 0; column < size; ++column) {
        std::uint8_t* table = whiteBits_.data() + (std::size_t(row) * std::size_t(size) + std::size_t(column)) * 256;
        for (int v = 0; v < 256; ++v) table[v] = (tone_[v] >= screen_->Threshold(column, row)) != invert;
      }
    }
  } else if (!(parameters.dataType == DataType::kLineArt && parameters.autoBackground)) {
    whiteBits_.resize(256);
    for (int v = 0; v < 256; ++v) whiteBits_[std::size_t(v)] = (tone_[v] >= kFixedThreshold) != invert;
  }
  if (parameters.dataType == DataType::kLineArt && parameters.autoBackground) {
    background_.assign(samples_.size(), -1.0f);
    forward_.assign(samples_.size(), 0.0f);
    backward_.assign(samples_.size(), 0.0f);
    backgroundDecay_ = static_cast<float>(255.0 * pitchX_ / kBackgroundFallDistance);
  }
}

void LineRenderer::UpdateBackground() {
  // A peak follower in both directions along the line, then down the columns from the line
  // before, so the estimate is the paper's lightness nearby and not the ink's. Each follower is a
  // chain of steps that wait for the one before; the two run in one loop so that the processor
  // works on both at once.
  const std::size_t n = samples_.size();
  const std::uint8_t* samples = samples_.data();
  float* forward = forward_.data();
  float* backward = backward_.data();
  float ahead = 0, behind = 0;
  for (std::size_t i = 0, k = n - 1; i < n; ++i, --k) {
    ahead = std::max(static_cast<float>(samples[i]), ahead - backgroundDecay_);
    behind = std::max(static_cast<float>(samples[k]), behind - backgroundDecay_);
    forward[i] = ahead;
    backward[k] = behind;
  }
  float* bg = background_.data();
  for (std::size_t k = 0; k < n; ++k) {
    const float along = std::max(forward[k], backward[k]);
    bg[k] = bg[k] < 0 ? along : std::max(along, bg[k] - backgroundDecay_);
  }
}

void LineRenderer::PackBits(std::int64_t line, std::span<std::uint8_t> out) const {
  const std::size_t n = samples_.size();
  const std::uint8_t* samples = samples_.data();
  if (whiteBits_.empty()) {
    // The automatic background, from the toned samples: ink is what is clearly darker than the
    // paper nearby.
    const bool invert = !parameters_.normalPolarity;
    for (std::size_t i = 0; i < n; ++i) {
      const bool white = samples[i] >= background_[i] * kBackgroundInkRatio;
      if (white != invert) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return;
  }
  // Eight tables for the eight samples of a byte: the screen's sizes (4 and 8) divide 8, so a
  // byte's samples always meet the same places of the screen.
  const std::uint8_t* tables[8];
  const std::size_t size = screen_ ? static_cast<std::size_t>(screen_->Size()) : 1;
  const std::size_t row = screen_ ? static_cast<std::size_t>(line % screen_->Size()) : 0;
  for (std::size_t k = 0; k < 8; ++k) tables[k] = whiteBits_.data() + (row * size + k % size) * 256;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    unsigned byte = 0;
    for (std::size_t k = 0; k < 8; ++k) byte = (byte << 1) | tables[k][samples[i + k]];
    out[i / 8] = static_cast<std::uint8_t>(byte);
  }
  for (std::size_t k = 0; i < n; ++i, ++k) {
    if (tables[k][samples[i]]) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> k);
  }
}

void LineRenderer::Render(std::int64_t line, std::span<std::uint8_t> out) {
  const std::size_t n = samples_.size();
  if (n == 0) {
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    return;
  }
  const double y = parameters_.top + (static_cast<double>(line) + 0.5) * pitchY_;
  const double firstCentre = parameters_.left + 0.5 * pitchX_;
  const bool invert = !parameters_.normalPolarity;
  // 8-bit gray with the neutral curve is the samples as they come: sampled straight into the line.
  const bool direct = geometry_.bitsPerPixel == 8 && toneIsIdentity_ && !invert && out.size() >= n;
  const std::span<std::uint8_t> samples = direct ? out.first(n) : std::span(samples_);
  if (parameters_.mirror) {
    source_.SampleRow(y, firstCentre + static_cast<double>(n - 1) * pitchX_, -pitchX_, samples);
  } else {
    source_.SampleRow(y, firstCentre, pitchX_, samples);
  }
  if (direct) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), std::uint8_t{0});
    return;
  }
  std::fill(out.begin(), out.end(), std::uint8_t{0});

  switch (geometry_.bitsPerPixel) {
    case 8: {
      std::array<std::uint8_t, 256> level = tone_;
      if (invert) {
        for (auto& v : level) v = static_cast<std::uint8_t>(255 - v);
      }
      for (std::size_t i = 0; i < n; ++i) out[i] = level[samples_[i]];
      return;
    }
    case 4:
      for (auto& v : samples_) v = tone_[v];
      for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t v = samples_[i] >> 4;
        if (invert) v = 15 - v;
        out[i / 2] |= (i % 2 == 0) ? v << 4 : v;
      }
      return;
    default:
      if (!background_.empty()) {
        for (auto& v : samples_) v = tone_[v];
        UpdateBackground();
      }
      PackBits(line, out);
      return;
  }
}

}  // namespace scanner
