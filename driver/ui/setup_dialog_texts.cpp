#include "driver/ui/setup_dialog_texts.h"

#include <cstring>

#include "driver/data_segment.h"
#include "driver/host_imports.h"
#include "driver/resources/resource_ids.h"
#include "win16/format.h"
#include "win16/kernel/resource.h"

namespace driver {
namespace {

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
    {'0', kStringCommandError},    // "Command Error"
    {'1', kStringUnknownCommand},  // "Unknown Command"
    {'2', kStringParameterError},  // "Parameter Error"
    {'3', kStringIllegalWindow},   // "Illegal Window"
    {'4', kStringCommandError},    // "Command Error" again: the scaling error is reported as a command error
    {'N', kStringNoError},         // "None"
};

constexpr ErrorText kLongReplyTexts[] = {
    {'4', kStringPaperJam},  // "Paper Jam"
};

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
    return Lookup(kShortReplyTexts, code, kStringUnknownError);
  }
  return Lookup(kLongReplyTexts, reply[kLongReplyPosition], kStringHardwareFailure);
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
  LoadString(State().instance, kStringDateCodeFormat, format, kFormatSize);
  wsprintf(text, size, format, static_cast<INT16>(HOSTATOI(year) + kYearOffset), week);
}

}  // namespace driver
