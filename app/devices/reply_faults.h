// What a user is told of a scanner reply that stalled half-way or never ended: the question it
// answered, in words, and that nothing was made of it.
#pragma once

#include <optional>
#include <string>

namespace app {

// "the scanner's answer to the resolution range did not end; not scanning", or nothing when every
// reply of the session ended. `consequence` is what the command does about it ("not scanning").
std::optional<std::string> ReplyFaultRefusal(const std::string& consequence);

// A range the scanner reports at the 16-bit limit is a number that ran past what a reply holds.
inline constexpr int kSixteenBitLimit = 32767;

// "the scanner's answer to the resolution range did not end; not scanning" for a range whose
// bound is at the 16-bit limit.
std::string RangeAtLimitRefusal(const std::string& what, const std::string& consequence);

}  // namespace app
