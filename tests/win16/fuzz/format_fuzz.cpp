// Formats reach wsprintf from control texts, so any format with any arguments must print within the
// buffer. The input is a format; the arguments are a fixed mix of numbers and texts.
#include <cstdint>
#include <cstring>
#include <string>

#include "win16/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string format(reinterpret_cast<const char*>(data), size);
  char buffer[81];
  std::memset(buffer, 0x5A, sizeof buffer);
  const std::size_t limit = size % 81;
  const int n = wsprintf(buffer, limit, format.c_str(), INT16{-32768}, "text", 70000, "x");
  if (limit == 0) {
    if (n != 0 || buffer[0] != 0x5A) __builtin_trap();
    return 0;
  }
  if (n < 0 || static_cast<std::size_t>(n) >= limit || buffer[n] != '\0') __builtin_trap();
  for (std::size_t i = limit; i < sizeof buffer; ++i) {
    if (buffer[i] != 0x5A) __builtin_trap();
  }
  return 0;
}
