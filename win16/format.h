// wsprintf and wvsprintf with typed arguments and a buffer size. A conversion whose argument is missing
// or of the other kind (text for a number, a number for text) produces nothing, and the output is cut
// at the buffer's size, so a format that comes from a control's text can never do harm.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "win16/types.h"

namespace win16 {

class FormatArg {
 public:
  enum class Kind { Integer, Text };

  template <class T>
  requires std::is_integral_v<T> FormatArg(T value)
      : kind_(Kind::Integer), integer_(static_cast<std::int64_t>(value)) {}
  FormatArg(const char* text) : kind_(Kind::Text), text_(text) {}
  FormatArg(char* text) : kind_(Kind::Text), text_(text) {}

  Kind kind() const { return kind_; }
  std::int64_t integer() const { return integer_; }
  const char* text() const { return text_; }

 private:
  Kind kind_;
  std::int64_t integer_ = 0;
  const char* text_ = nullptr;
};

}  // namespace win16

// Conversions: %d %i %u %x %X %c %s, with the flags '-' and '0', a width, a precision and the 'l'
// prefix (32-bit); without 'l' a number is taken as the 16-bit word it would be on the 16-bit platform.
// Returns the number of characters written, the NUL not counted.
int wvsprintf(char* buffer, std::size_t size, const char* format, std::span<const win16::FormatArg> args);

template <class... Args>
int wsprintf(char* buffer, std::size_t size, const char* format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return wvsprintf(buffer, size, format, {});
  } else {
    const win16::FormatArg list[] = {win16::FormatArg(args)...};
    return wvsprintf(buffer, size, format, list);
  }
}
