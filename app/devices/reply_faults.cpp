/*
 * Words the refusals shown when a scanner reply cannot be used. ReplyFaultRefusal takes the last
 * fault the DOS layer recorded and has Question turn its command into plain words;
 * RangeAtLimitRefusal builds a matching sentence from the caller's words and tests no bound
 * itself.
 */
#include "app/devices/reply_faults.h"

#include "win16/kernel/dos/device_map.h"

namespace app {
namespace {

// The inquiry, as the user would name what was asked.
std::string Question(const std::string& command) {
  struct Name {
    const char* parameter;
    const char* words;
  };
  static constexpr Name kNames[] = {
      {"10323", "the resolution range"},
      {"10310", "the scale range"},
      {"10317", "the brightness range"},
      {"10316", "the contrast range"},
      {"257", "the error status"},
      {"259", "the current error"},
      {"1024", "an inquiry before the scan"},
      {"1025", "the bytes per image line"},
      {"1026", "an inquiry before the scan"},
      {"3", "the model"},
      {"4", "the firmware date code"},
  };
  // "*s10323H" -> "10323"
  const std::string parameter = command.size() > 3 ? command.substr(2, command.size() - 3) : std::string();
  // The whole number must match, so "3" is not found inside "10323". A command of three characters
  // or fewer leaves an empty parameter, which matches no entry.
  for (const Name& name : kNames) {
    if (parameter == name.parameter) return name.words;
  }
  // An inquiry outside the table is shown as sent, with ESC spelled out.
  return "ESC" + command;
}

}  // namespace

std::optional<std::string> ReplyFaultRefusal(const std::string& consequence) {
  const std::optional<win16::ReplyFault> fault = win16::LastReplyFault();
  if (!fault) return std::nullopt;
  // The timeout is in milliseconds and the division drops the remainder: 2500 is told as 2 s.
  const std::string how =
      fault->kind == win16::ReplyFault::Kind::kStalled
          ? "stopped half-way (nothing more for " + std::to_string(win16::DeviceReadTimeout() / 1000) + " s)"
          : "did not end";
  return "the scanner's answer to " + Question(fault->command) + " " + how + "; " + consequence;
}

std::string RangeAtLimitRefusal(const std::string& what, const std::string& consequence) {
  return "the scanner's answer to the " + what + " range did not end; " + consequence;
}

}  // namespace app
