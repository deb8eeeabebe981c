/*
 * Parses a fault text from its ends inwards: the error name after "=" is cut off first, then the
 * last letter, then the first, and what remains must be a whole number.
 */
#include "scanner/emulator_options.h"

#include <charconv>

namespace scanner {

std::optional<FailingCommand> ParseFailingCommand(std::string_view text) {
  FailingCommand fault;
  if (auto eq = text.find('='); eq != std::string_view::npos) {
    auto error = ParseDeviceError(text.substr(eq + 1));
    if (!error || *error == DeviceError::kNone) return std::nullopt;
    fault.error = *error;
    text = text.substr(0, eq);
  }
  if (text.empty() || text.back() < 'A' || text.back() > 'Z') return std::nullopt;
  fault.letter = text.back();
  text.remove_suffix(1);
  if (text.empty()) {
    return fault.letter == 'E' ? std::optional(fault) : std::nullopt;
  }
  if (text.front() < 'a' || text.front() > 'z') return std::nullopt;
  fault.group = text.front();
  text.remove_prefix(1);
  // "a-5L" leaves "-5" here; "aR" leaves nothing, so number stays unset and matches every value.
  if (!text.empty()) {
    std::int64_t number = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    fault.number = number;
  }
  return fault;
}

}  // namespace scanner
