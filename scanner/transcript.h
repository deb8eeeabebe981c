#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace scanner {

// The conversation as text, one line per command or reply: "> " for bytes from the driver,
// "< " for bytes to it, "# " for what the device does without bytes (a fault, a hang-up).
// ESC is shown as \e, a backslash as \\, other unprintable bytes as \xNN.
class Transcript {
 public:
  explicit Transcript(std::ostream& out) : out_(out) {}

  void FromDriver(std::string_view bytes, std::string_view note = {});
  void ToDriver(std::string_view bytes, std::string_view note = {});
  void ImageLine(std::int64_t number, std::int64_t lines, std::int64_t bytes, std::int64_t bytesPerLine);
  void Note(std::string_view text);

 private:
  void Line(char direction, std::string_view bytes, std::string_view note);

  std::ostream& out_;
};

std::string EscapeBytes(std::string_view bytes);

}  // namespace scanner
