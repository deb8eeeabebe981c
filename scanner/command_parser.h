#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace scanner {

// One complete escape sequence as the device received it.
struct Command {
  enum class Kind {
    kReset,      // ESC "E"
    kGroup,      // ESC "*" group [number] letter
    kMalformed,  // an escape sequence broken by a byte that cannot stand there
  };
  Kind kind = Kind::kMalformed;
  char group = 0;   // lower-case group letter
  char letter = 0;  // the capital that ends the command
  bool hasNumber = false;
  bool numberTooLong = false;  // more digits than any value of the device can have
  std::int64_t number = 0;     // saturated when numberTooLong
  std::string raw;             // the bytes as received, cut at kMaxRawBytes
};

// Splits the byte stream into commands however the bytes are cut into writes. Bytes outside an
// escape sequence are reported as garbage; nothing it keeps grows with the input.
class CommandParser {
 public:
  static constexpr std::size_t kMaxDigits = 12;
  static constexpr std::size_t kMaxRawBytes = 32;

  using CommandSink = std::function<void(const Command&)>;
  using GarbageSink = std::function<void(std::uint8_t)>;

  CommandParser(CommandSink onCommand, GarbageSink onGarbage);

  void Feed(std::uint8_t byte);
  // True while a command has begun but not ended.
  bool InCommand() const { return state_ != State::kIdle; }

 private:
  enum class State { kIdle, kAfterEscape, kAfterStar, kInGroup };

  void Begin();
  void Append(std::uint8_t byte);
  void Finish(Command::Kind kind);

  CommandSink onCommand_;
  GarbageSink onGarbage_;
  State state_ = State::kIdle;
  Command current_;
  bool negative_ = false;
  std::size_t digits_ = 0;
};

}  // namespace scanner
