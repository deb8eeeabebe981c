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
  if (parameters.dataType == DataType::kLineArt && parameters.autoBackground) {
    background_.assign(samples_.size(), -1.0f);
    forward_.assign(samples_.size(), 0.0f);
    backgroundDecay_ = static_cast<float>(255.0 * pitchX_ / kBackgroundFallDistance);
  }
}

void LineRenderer::UpdateBackground() {
  // A peak follower in both directions along the line, then down the columns from the line
  // before, so the estimate is the paper's lightness nearby and not the ink's.
  const std::size_t n = samples_.size();
  std::vector<float>& bg = background_;
  float run = 0;
  std::vector<float>& forward = forward_;
  for (std::size_t i = 0; i < n; ++i) {
    run = std::max(static_cast<float>(samples_[i]), run - backgroundDecay_);
    forward[i] = run;
  }
  run = 0;
  for (std::size_t k = n; k-- > 0;) {
    run = std::max(static_cast<float>(samples_[k]), run - backgroundDecay_);
    float along = std::max(forward[k], run);
    bg[k] = bg[k] < 0 ? along : std::max(along, bg[k] - backgroundDecay_);
  }
}

bool LineRenderer::White(std::int64_t column, std::int64_t line, std::uint8_t sample) const {
  if (screen_) return sample >= screen_->Threshold(column, line);
  if (!background_.empty()) {
    return sample >= background_[static_cast<std::size_t>(column)] * kBackgroundInkRatio;
  }
  return sample >= kFixedThreshold;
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
      for (auto& v : samples_) v = tone_[v];
      if (!background_.empty()) UpdateBackground();
      for (std::size_t i = 0; i < n; ++i) {
        bool bit = White(static_cast<std::int64_t>(i), line, samples_[i]) != invert;
        if (bit) out[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
      }
      return;
  }
}

}  // namespace scanner
