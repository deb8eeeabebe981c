/*
 * Checks the text of a numeric option against its limits and words the numbers and ranges shown to
 * the user.
 */
#include "app/record/option_ranges.h"

#include <CLI/CLI.hpp>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace app {

std::string FormatNumber(double value) {
  char text[32];
  // Ten digits are enough to print 3276.7 as typed, without the noise of its binary form.
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

std::string FormatRange(double lowest, double highest, const char* unit) {
  std::string text = FormatNumber(lowest) + ".." + FormatNumber(highest);
  // A percent sign follows the number directly, other units after a space.
  if (unit != nullptr && *unit != '\0') text += std::string(unit) == "%" ? "%" : std::string(" ") + unit;
  return text;
}

CLI::Validator LimitsCheck(const OptionLimits& limits) {
  return CLI::Validator(
      [limits](std::string& text) -> std::string {
        const char* begin = text.c_str();
        char* end = nullptr;
        errno = 0;
        const double value = std::strtod(begin, &end);
        // strtod by itself would skip leading blanks, stop quietly at the x of "12x" and accept
        // "inf" and "nan".
        if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])) || end == begin || *end != '\0' ||
            !std::isfinite(value) || errno == ERANGE) {
          return text + " is not a number";
        }
        // The value counts, not the spelling, so "100.0" passes here.
        if (limits.wholeNumber && value != std::floor(value)) return text + " is not a whole number";
        if (value < limits.lowest) return text + " is below the lowest, " + FormatNumber(limits.lowest);
        if (value > limits.highest) return text + " is past the highest, " + FormatNumber(limits.highest);
        return std::string();
      },
      FormatRange(limits.lowest, limits.highest, limits.unit));
}

}  // namespace app
