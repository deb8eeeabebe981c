#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/device_error.h"
#include "scanner/image_source.h"
#include "scanner/scan_parameters.h"

namespace scanner {

// A command that the device carries out but answers with an error status. Written as the
// command without its ESC: "aR" matches every resolution command, "a300R" only that value,
// "E" the reset, "oE" the clear-error command, "s257E" the status inquiry.
struct FailingCommand {
  char group = 0;  // 0 for the reset
  std::optional<std::int64_t> number;
  char letter = 'E';
  DeviceError error = DeviceError::kCommand;
};

// Parses "aR", "a-5L", "f0S", "E", optionally followed by "=error-name".
std::optional<FailingCommand> ParseFailingCommand(std::string_view text);

struct Faults {
  std::vector<FailingCommand> failingCommands;
  std::set<int> silentInquiries;  // parameter numbers that get no answer
  std::set<int> overlongReplies;  // numeric replies padded beyond what a reader keeps
  std::set<int> overlongBlocks;   // block replies (3, 4) padded beyond what a reader keeps
  std::optional<std::int64_t> paperJamAfterLines;
  std::optional<std::int64_t> hardwareFailureAfterLines;
  std::optional<std::int64_t> shortLine;  // this line (from 1) is sent with half its bytes
  std::optional<std::int64_t> hangUpAfterLines;
  std::chrono::milliseconds lineDelay{0};
};

struct EmulatorOptions {
  std::string model = "9195A";
  std::string dateCode = "3215";
  Range resolutionRange{12, 300};
  Range scaleRange{2, 1620};
  Range brightnessRange{-127, 127};
  Range contrastRange{-127, 127};
  DeviceError currentError = DeviceError::kNone;  // the error the device starts with
  Faults faults;
  // What lies on the platen; the built-in test chart when empty.
  std::shared_ptr<const ImageSource> image;
};

// Replies longer than any reader keeps: a numeric reply past 39 characters, a block past 30.
inline constexpr std::size_t kOverlongReplyLength = 48;

}  // namespace scanner
