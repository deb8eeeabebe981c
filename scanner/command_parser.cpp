/*
 * Splits a byte stream into commands, one byte at a time, so it makes no difference where a write
 * ends. Feed runs the state machine: an escape goes through Begin, the bytes after it through
 * Append, and Finish passes the result to the command sink. The command, sign and digit count are
 * cleared only in Begin, so they belong to the sequence in progress.
 */
#include "scanner/command_parser.h"

#include <limits>
#include <utility>

namespace scanner {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

bool IsCapital(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }
bool IsLower(std::uint8_t b) { return b >= 'a' && b <= 'z'; }
bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

}  // namespace

CommandParser::CommandParser(CommandSink onCommand, GarbageSink onGarbage)
    : onCommand_(std::move(onCommand)), onGarbage_(std::move(onGarbage)) {}

void CommandParser::Begin() {
  current_ = Command{};
  negative_ = false;
  digits_ = 0;
  Append(kEscape);
  state_ = State::kAfterEscape;
}

void CommandParser::Append(std::uint8_t byte) {
  if (current_.raw.size() < kMaxRawBytes) current_.raw.push_back(static_cast<char>(byte));
}

void CommandParser::Finish(Command::Kind kind) {
  current_.kind = kind;
  // The sign is applied last, so digits add up as a positive value: "-12" builds 1, then 12, then
  // -12.
  if (negative_) current_.number = -current_.number;
  // Idle before the sink runs, so InCommand() is already false inside the callback.
  state_ = State::kIdle;
  onCommand_(current_);
}

void CommandParser::Feed(std::uint8_t byte) {
  // An escape always starts a new command: one left without its terminator is given up, so a
  // lost byte costs one command and not the rest of the conversation.
  if (byte == kEscape) {
    if (state_ != State::kIdle) Finish(Command::Kind::kMalformed);
    Begin();
    return;
  }
  switch (state_) {
    case State::kIdle:
      onGarbage_(byte);
      return;
    case State::kAfterEscape:
      Append(byte);
      if (byte == '*') {
        state_ = State::kAfterStar;
      } else if (IsCapital(byte)) {
        current_.letter = static_cast<char>(byte);
        // A capital other than E leaves group at 0.
        Finish(byte == 'E' ? Command::Kind::kReset : Command::Kind::kGroup);
      } else {
        Finish(Command::Kind::kMalformed);
      }
      return;
    case State::kAfterStar:
      Append(byte);
      if (IsLower(byte)) {
        current_.group = static_cast<char>(byte);
        state_ = State::kInGroup;
      } else {
        Finish(Command::Kind::kMalformed);
      }
      return;
    case State::kInGroup:
      Append(byte);
      if (byte == '-' && !current_.hasNumber && !negative_) {
        negative_ = true;
      } else if (IsDigit(byte)) {
        current_.hasNumber = true;
        // Leading zeros count too. The thirteenth digit replaces the number with 2147483647, and
        // later digits take the same branch, so it cannot overflow.
        if (++digits_ > kMaxDigits) {
          current_.numberTooLong = true;
          current_.number = std::numeric_limits<std::int32_t>::max();
        } else {
          current_.number = current_.number * 10 + (byte - '0');
        }
      } else if (IsCapital(byte)) {
        current_.letter = static_cast<char>(byte);
        // A minus without digits is malformed, but a command with neither is complete.
        if (negative_ && !current_.hasNumber) {
          Finish(Command::Kind::kMalformed);
        } else {
          Finish(Command::Kind::kGroup);
        }
      } else {
        Finish(Command::Kind::kMalformed);
      }
      return;
  }
}

}  // namespace scanner
