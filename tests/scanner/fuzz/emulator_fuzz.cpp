// The device must survive whatever a peer writes, cut into writes of any size, and read back in any
// steps: no crash, no read larger than asked, silence after a hang-up, and a backlog that stays
// bounded however little the peer reads.
//
// Input: a header of five bytes (model and fault switches, a fault line, a failing command text of
// the length given), then steps of [write length][read size][bytes to write...].
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/emulator.h"
#include "scanner/emulator_options.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
  std::span<const std::uint8_t> Take(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::span<const std::uint8_t> taken(data_ + at_, n);
    at_ += n;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

scanner::EmulatorOptions OptionsFrom(Input& in) {
  scanner::EmulatorOptions options;
  const std::uint8_t switches = in.Byte();
  const std::int64_t line = in.Byte() % 8;
  const std::uint8_t inquiry = in.Byte();
  options.model = (switches & 0x01) ? "7000C" : "9195A";
  auto& faults = options.faults;
  if (switches & 0x02) faults.paperJamAfterLines = line;
  if (switches & 0x04) faults.hardwareFailureAfterLines = line + 1;
  if (switches & 0x08) faults.shortLine = line + 1;
  if (switches & 0x10) faults.hangUpAfterLines = line;
  if (switches & 0x20) faults.silentInquiries.insert(inquiry % 2 ? 257 : 1025);
  if (switches & 0x40) faults.overlongReplies.insert(inquiry % 3 ? 257 : 10323);
  if (switches & 0x80) faults.overlongBlocks.insert(inquiry % 2 ? 3 : 4);
  const auto text = in.Take(in.Byte() % 16);
  if (auto failing =
          scanner::ParseFailingCommand(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()))) {
    faults.failingCommands.push_back(*failing);
  }
  return options;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  scanner::Emulator emulator(OptionsFrom(in));
  std::vector<std::uint8_t> buffer(4096);
  // A line is rendered only when read, so the backlog may hold one line beside the replies.
  const std::size_t bound = scanner::Emulator::kMaxReplyBacklog + scanner::Emulator::kMaxBytesPerLine;
  while (!in.Empty()) {
    const std::size_t writeLength = in.Byte() % 64;
    const std::size_t readSize = in.Byte() * std::size_t{16};
    emulator.Write(in.Take(writeLength));
    if (emulator.Pending() > bound) __builtin_trap();
    // A few reads per step: enough to drain replies, never a whole page.
    for (int i = 0; i < 4 && readSize > 0; ++i) {
      const std::span<std::uint8_t> out(buffer.data(), std::min(readSize, buffer.size()));
      const std::size_t n = emulator.Read(out);
      if (n > out.size()) __builtin_trap();
      if (n == 0) break;
    }
    if (emulator.HungUp() && emulator.Read(buffer) != 0) __builtin_trap();
    if (emulator.Pending() > bound) __builtin_trap();
  }
  return 0;
}
