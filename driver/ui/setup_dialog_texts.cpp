#include "driver/ui/setup_dialog_texts.h"

#include <cstring>

#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "win16/format.h"
#include "win16/kernel/resource.h"

namespace driver {
namespace {

constexpr UINT kDateCodeFormatString = 25;  // "19%2d, Week #%s"
constexpr int kFormatSize = 80;
// The firmware counts its years from 1960; the format adds the "19".
constexpr INT16 kYearOffset = 60;

// A short reply is decoded by its first value character, a long one by the eleventh character.
constexpr std::size_t kLongReplyLength = 10;
constexpr std::size_t kShortReplyPosition = 7;
constexpr std::size_t kLongReplyPosition = 10;

struct ErrorText {
  char code;
  UINT stringId;
};

constexpr ErrorText kShortReplyTexts[] = {
    {'0', 16},  // "Command Error"
    {'1', 17},  // "Unknown Command"
    {'2', 18},  // "Parameter Error"
    {'3', 19},  // "Illegal Window"
    {'4', 16},  // "Command Error" again: the scaling error is reported as a command error
    {'N', 24},  // "None"
};
constexpr UINT kUnknownErrorString = 23;  // "Unknown Error  "

constexpr ErrorText kLongReplyTexts[] = {
    {'4', 21},  // "Paper Jam"
};
constexpr UINT kHardwareFailureString = 22;  // "Hardware Failure"

template <std::size_t N>
UINT Lookup(const ErrorText (&table)[N], char code, UINT otherwise) {
  for (const ErrorText& entry : table) {
    if (entry.code == code) return entry.stringId;
  }
  return otherwise;
}

}  // namespace

UINT ErrorStringIdForReply(const char* reply) {
  const std::size_t length = std::strlen(reply);
  if (length < kLongReplyLength) {
    // A reply too short to reach the position reads as its NUL there, never as what lies beyond.
    const char code = length > kShortReplyPosition ? reply[kShortReplyPosition] : '\0';
    return Lookup(kShortReplyTexts, code, kUnknownErrorString);
  }
  return Lookup(kLongReplyTexts, reply[kLongReplyPosition], kHardwareFailureString);
}

void FormatDateCode(const char* block, char* text, std::size_t size) {
  // Two characters each: the year digits and the week digits; a block shorter than four
  // characters leaves the rest of either empty.
  char year[3] = {};
  char week[3] = {};
  const std::size_t length = strnlen(block, 4);
  std::memcpy(year, block, length < 2 ? length : 2);
  if (length > 2) std::memcpy(week, block + 2, length - 2);

  char format[kFormatSize];
  LoadString(State().instance, kDateCodeFormatString, format, kFormatSize);
  wsprintf(text, size, format, static_cast<INT16>(HOSTATOI(year) + kYearOffset), week);
}

}  // namespace driver
