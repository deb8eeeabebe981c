// The limits of the numeric scan options, written once: the command line checks against them, and
// the option list of `scan --all-options` shows them beside the ranges the scanner reports.
#pragma once

#include <string>

namespace CLI {
class Validator;
}

namespace app {

struct OptionLimits {
  const char* name;  // the long option: "--resolution"
  const char* unit;  // "dpi", "%", "mm" or ""
  double lowest;
  double highest;
  bool wholeNumber;
};

// What the command line takes. The driver narrows resolution, scale, brightness and contrast to the
// ranges the scanner reports; the selection reaches as far as 16 bits of tenths of a millimetre.
inline constexpr OptionLimits kResolutionLimits{"--resolution", "dpi", 1, 32767, true};
inline constexpr OptionLimits kScaleLimits{"--scale", "%", 1, 32767, true};
inline constexpr OptionLimits kBrightnessLimits{"--brightness", "", -127, 127, true};
inline constexpr OptionLimits kContrastLimits{"--contrast", "", -127, 127, true};
inline constexpr OptionLimits kLeftLimits{"--left", "mm", 0, 3276.7, false};
inline constexpr OptionLimits kTopLimits{"--top", "mm", 0, 3276.7, false};
inline constexpr OptionLimits kWidthLimits{"--width", "mm", 0.1, 3276.7, false};
inline constexpr OptionLimits kHeightLimits{"--height", "mm", 0.1, 3276.7, false};

// "abc is not a number", "1.5 is not a whole number", "40000 is past the highest, 32767".
CLI::Validator LimitsCheck(const OptionLimits& limits);

// "1..32767 dpi", "0..3276.7 mm".
std::string FormatRange(double lowest, double highest, const char* unit);
std::string FormatNumber(double value);

}  // namespace app
