#include "scanner/emulator.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <utility>

#include "scanner/reply_format.h"
#include "scanner/test_chart.h"

namespace scanner {
namespace {

constexpr int kModelParameter = 3;
constexpr int kDateCodeParameter = 4;
constexpr int kErrorStatusParameter = 257;
constexpr int kCurrentErrorParameter = 259;
constexpr int kPixelsPerLineParameter = 1024;
constexpr int kBytesPerLineParameter = 1025;
constexpr int kLinesParameter = 1026;
constexpr int kResolutionParameter = 10323;
constexpr int kScaleParameter = 10310;
constexpr int kBrightnessParameter = 10317;
constexpr int kContrastParameter = 10316;

// Garbage is shown in pieces of this size, so a flood of it stays readable.
constexpr std::size_t kGarbageLine = 32;

struct Clamped {
  int value;
  bool changed;
};

// Clamps in 64 bits and narrows afterwards, so a twelve-digit number cannot wrap into the range.
// With the range 0 to 1, a 7 gives value 1 and changed true.
Clamped Clamp(std::int64_t value, Range range) {
  std::int64_t v = std::clamp<std::int64_t>(value, range.min, range.max);
  return {static_cast<int>(v), v != value};
}

// A fault whose group is 0 stands for the reset command. A fault without a number matches the
// command whatever its number; one with a number needs the command to carry that same number.
bool Matches(const FailingCommand& fault, const Command& command) {
  if (command.kind == Command::Kind::kReset) return fault.group == 0;
  if (command.kind != Command::Kind::kGroup || fault.group != command.group || fault.letter != command.letter) {
    return false;
  }
  return !fault.number || (command.hasNumber && *fault.number == command.number);
}

// The transcript shows a command only up to the parser's cut.
std::string_view CutNote(const Command& command) {
  return command.raw.size() >= CommandParser::kMaxRawBytes ? "cut" : "";
}

// At most this many threads render one scan's lines ahead, where the lines do not depend on each
// other: three keep a terminal fed with line art, and a machine of few cores keeps one for the
// reader.
std::size_t RenderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 3);
}

}  // namespace

// Initialisation follows the declaration order in the class: options_ comes first, so the image
// and the error can be read from it. The parser's callbacks capture this, which ties the parser to
// this one object.
Emulator::Emulator(EmulatorOptions options, Transcript* transcript)
    : options_(std::move(options)),
      transcript_(transcript),
      image_(options_.image ? options_.image : std::make_shared<TestChart>()),
      parser_([this](const Command& c) { OnCommand(c); }, [this](std::uint8_t b) { OnGarbage(b); }),
      error_(options_.currentError) {
  for (const Range* range :
       {&options_.resolutionRange, &options_.scaleRange, &options_.brightnessRange, &options_.contrastRange}) {
    // std::clamp is undefined when the minimum exceeds the maximum, so such a range is refused
    // before a command can use it.
    if (range->min > range->max) throw std::invalid_argument("a range whose minimum exceeds its maximum");
  }
}

Emulator::~Emulator() = default;

// rfind from position 0 is a prefix test: a model string starting with "9195" gives 8 bits,
// another string gives 4.
int Emulator::GrayBitsOfModel() const { return options_.model.rfind("9195", 0) == 0 ? 8 : 4; }

ScanGeometry Emulator::Geometry() const { return ComputeGeometry(parameters_, GrayBitsOfModel()); }

bool Emulator::TakeReset() { return std::exchange(resetSeen_, false); }

void Emulator::Write(std::span<const std::uint8_t> bytes) {
  if (hungUp_) return;
  for (std::uint8_t b : bytes) parser_.Feed(b);
  // Garbage left at the end of a write is logged now instead of waiting for a full piece or the
  // next command.
  FlushGarbage();
}

void Emulator::OnGarbage(std::uint8_t byte) {
  garbage_.push_back(static_cast<char>(byte));
  if (garbage_.size() >= kGarbageLine) FlushGarbage();
}

void Emulator::FlushGarbage() {
  if (garbage_.empty()) return;
  if (transcript_) transcript_->FromDriver(garbage_, "ignored");
  garbage_.clear();
}

void Emulator::OnCommand(const Command& command) {
  // Garbage that came before this command must be logged before it, or the transcript would show
  // the bytes out of order.
  FlushGarbage();
  if (transcript_) transcript_->FromDriver(command.raw, CutNote(command));
  Execute(command);
  // Runs after Execute, so an injected error replaces what the command itself posted, even when
  // the command cleared the error. If several faults match, the last one stays.
  for (const auto& fault : options_.faults.failingCommands) {
    if (Matches(fault, command)) {
      Post(fault.error);
      if (transcript_) transcript_->Note("injected error " + std::string(DeviceErrorName(fault.error)));
    }
  }
}

void Emulator::Post(DeviceError error) { error_ = error; }

void Emulator::Execute(const Command& command) {
  switch (command.kind) {
    case Command::Kind::kMalformed:
      Post(DeviceError::kCommand);
      return;
    case Command::Kind::kReset:
      Reset();
      return;
    case Command::Kind::kGroup:
      break;
  }
  switch (command.group) {
    case 'a':
      SetParameter(command);
      return;
    case 's':
      Inquire(command);
      return;
    case 'o':
      if (command.letter == 'E' && !command.hasNumber) {
        error_ = DeviceError::kNone;
      } else {
        Post(DeviceError::kUnknownCommand);
      }
      return;
    case 'f':
      if (command.letter == 'S') {
        StartScan(command);
      } else {
        Post(DeviceError::kUnknownCommand);
      }
      return;
    default:
      Post(DeviceError::kUnknownCommand);
      return;
  }
}

void Emulator::Reset() {
  // The error stays until it is cleared: a reset is not how the driver learns it went away.
  parameters_ = ScanParameters{};
  scan_.reset();
  lineDue_.reset();
  resetSeen_ = true;
  // The two are reset together: Pending() subtracts outputStart_ from the size, and an old offset
  // on an empty buffer would wrap around.
  output_.clear();
  outputStart_ = 0;
}

// Unlike the injected hang-up this leaves hungUp_ alone, so Write and Read go on working
// afterwards.
void Emulator::LineHungUp() {
  if (scan_ && transcript_) transcript_->Note("line hung up: scan dropped");
  scan_.reset();
  lineDue_.reset();
  output_.clear();
  outputStart_ = 0;
}

void Emulator::SetParameter(const Command& command) {
  ScanParameters& p = parameters_;
  const char letter = command.letter;
  static constexpr char kKnown[] = "RSXYPQTGJBIMEFLK";
  // strchr would also find the string's terminating zero, but the parser gives a group command a
  // capital as its letter. A new letter needs both an entry here and a case in the switch below.
  if (std::strchr(kKnown, letter) == nullptr) {
    Post(DeviceError::kUnknownCommand);
    return;
  }
  if (!command.hasNumber) {
    Post(DeviceError::kCommand);
    return;
  }
  const std::int64_t value = command.number;
  // Stores the nearest allowed value and posts the error as well, so a bad request still changes
  // the field: -5 for the left edge stores 0.
  auto set = [&](int& field, Range range) {
    Clamped c = Clamp(value, range);
    field = c.value;
    if (c.changed) Post(DeviceError::kParameter);
  };
  auto setFlag = [&](bool& field) {
    Clamped c = Clamp(value, {0, 1});
    field = c.value != 0;
    if (c.changed) Post(DeviceError::kParameter);
  };
  // An extent that runs off the platen is cut at its edge; a negative one is a bad value.
  auto setExtent = [&](int& field, int origin, int platen) {
    // The extent is measured from the origin in force now, so the origin has to be sent first.
    // With a platen of 1000 and an origin of 900, an extent of 200 is stored as 100. The sum is
    // done in 64 bits and cannot overflow.
    if (value < 0) {
      field = 0;
      Post(DeviceError::kParameter);
    } else if (origin + value > platen) {
      field = platen - origin;
      Post(DeviceError::kIllegalWindow);
    } else {
      field = static_cast<int>(value);
    }
  };
  switch (letter) {
    case 'R':
      set(p.resolutionX, options_.resolutionRange);
      return;
    case 'S':
      set(p.resolutionY, options_.resolutionRange);
      return;
    case 'X':
      set(p.left, {0, kPlatenWidth});
      return;
    case 'Y':
      set(p.top, {0, kPlatenHeight});
      return;
    case 'P':
      setExtent(p.width, p.left, kPlatenWidth);
      return;
    case 'Q':
      setExtent(p.height, p.top, kPlatenHeight);
      return;
    case 'T':
      // These values have no meaningful nearest neighbour, so a bad one leaves the previous
      // setting in place.
      if (value == 0 || value == 3 || value == 4) {
        p.dataType = static_cast<DataType>(value);
      } else {
        Post(DeviceError::kParameter);
      }
      return;
    case 'G':
      // Either depth is accepted; the model decides what a gray scan sends.
      if (value == 4 || value == 8) {
        p.grayBits = static_cast<int>(value);
      } else {
        Post(DeviceError::kParameter);
      }
      return;
    case 'J': {
      // Clamped in a local int because set works on int fields; a 9 becomes 3 before the cast to
      // the enum.
      int pattern = 0;
      set(pattern, {0, 3});
      p.pattern = static_cast<HalftonePattern>(pattern);
      return;
    }
    case 'B':
      setFlag(p.autoBackground);
      return;
    case 'I':
      setFlag(p.normalPolarity);
      return;
    case 'M':
      setFlag(p.mirror);
      return;
    case 'E':
      set(p.scaleX, options_.scaleRange);
      return;
    case 'F':
      set(p.scaleY, options_.scaleRange);
      return;
    case 'L':
      set(p.brightness, options_.brightnessRange);
      return;
    case 'K':
      set(p.contrast, options_.contrastRange);
      return;
  }
}

void Emulator::Inquire(const Command& command) {
  const char letter = command.letter;
  if (letter != 'E' && letter != 'L' && letter != 'H') {
    Post(DeviceError::kUnknownCommand);
    return;
  }
  if (!command.hasNumber || command.numberTooLong) {
    Post(DeviceError::kCommand);
    return;
  }
  const std::int64_t parameter = command.number;
  if (parameter < 0 || parameter > 65535) {
    Post(DeviceError::kUnknownCommand);
    return;
  }
  // Checked before the parameter is looked up, so a silenced inquiry posts no error, even for a
  // parameter the switch does not know.
  if (options_.faults.silentInquiries.contains(static_cast<int>(parameter))) {
    if (transcript_) transcript_->Note("no answer (injected)");
    return;
  }
  const int number = static_cast<int>(parameter);
  const bool overlong = options_.faults.overlongReplies.contains(number);
  const std::size_t pad = overlong ? kOverlongReplyLength : 0;
  auto numeric = [&](std::int64_t value) { Reply(NumericReply(number, value, letter, pad)); };
  // The letter picks the answer: L the minimum, H the maximum, E the current value.
  auto ranged = [&](int current, Range range) {
    numeric(letter == 'L' ? range.min : letter == 'H' ? range.max : current);
  };
  auto block = [&](const std::string& text) {
    std::string data = text;
    if (options_.faults.overlongBlocks.contains(number) && data.size() < kOverlongReplyLength) {
      data.append(kOverlongReplyLength - data.size(), '-');
    }
    Reply(BlockReply(number, data));
  };

  // Parameters without a range answer only to E; L or H leaves the switch and ends as an unknown
  // command.
  const bool valueOnly = letter == 'E';
  switch (parameter) {
    case kModelParameter:
      if (valueOnly) return block(options_.model);
      break;
    case kDateCodeParameter:
      if (valueOnly) return block(options_.dateCode);
      break;
    case kErrorStatusParameter:
      if (valueOnly) return numeric(ErrorStatusValue(error_));
      break;
    case kCurrentErrorParameter:
      if (valueOnly) {
        // The no-error value "N" is its own terminating capital, so no letter is passed along with
        // it.
        const char terminator = error_ == DeviceError::kNone ? 0 : letter;
        return Reply(NumericReply(number, CurrentErrorValue(error_), terminator, pad));
      }
      break;
    case kPixelsPerLineParameter:
      if (valueOnly) return numeric(Geometry().pixelsPerLine);
      break;
    case kBytesPerLineParameter:
      if (valueOnly) return numeric(Geometry().bytesPerLine);
      break;
    case kLinesParameter:
      if (valueOnly) return numeric(Geometry().lines);
      break;
    case kResolutionParameter:
      return ranged(parameters_.resolutionX, options_.resolutionRange);
    case kScaleParameter:
      return ranged(parameters_.scaleX, options_.scaleRange);
    case kBrightnessParameter:
      return ranged(parameters_.brightness, options_.brightnessRange);
    case kContrastParameter:
      return ranged(parameters_.contrast, options_.contrastRange);
    default:
      break;
  }
  Post(DeviceError::kUnknownCommand);
}

void Emulator::Reply(const std::string& bytes) {
  // While scanning, a whole unread image line may be waiting legitimately, so its length is added
  // to the limit: with 300-byte lines it is 4096 + 300 = 4396. A reply that does not fit is
  // dropped whole, never cut.
  const std::size_t lineBacklog = scan_ ? static_cast<std::size_t>(scan_->geometry.bytesPerLine) : 0;
  if (Pending() + bytes.size() > kMaxReplyBacklog + lineBacklog) {
    Post(DeviceError::kCommand);
    if (transcript_) transcript_->Note("reply dropped: nobody reads");
    return;
  }
  if (transcript_) transcript_->ToDriver(bytes);
  Compact();
  output_.insert(output_.end(), bytes.begin(), bytes.end());
}

// Removes the bytes already read, so that appending does not let the buffer grow by what was
// consumed.
void Emulator::Compact() {
  if (outputStart_ == 0) return;
  output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(outputStart_));
  outputStart_ = 0;
}

void Emulator::PlaceOnPlaten(std::shared_ptr<const ImageSource> image) {
  image_ = image ? std::move(image) : std::make_shared<TestChart>();
}

void Emulator::StartScan(const Command& command) {
  scan_.reset();
  lineDue_.reset();
  if (!command.hasNumber || command.number != 0) {
    Post(DeviceError::kParameter);
    return;
  }
  if (!WindowOnPlaten(parameters_)) {
    Post(DeviceError::kIllegalWindow);
    return;
  }
  Scan scan;
  scan.geometry = Geometry();
  if (scan.geometry.bytesPerLine > kMaxBytesPerLine) {
    Post(DeviceError::kIllegalWindow);
    return;
  }
  scan.image = image_;
  scan.renderer = std::make_unique<LineRenderer>(parameters_, scan.geometry, *scan.image);
  if (renderAhead_ > 0 && scan.geometry.lines > 0 && scan.geometry.bytesPerLine > 0) {
    const auto bytesPerLine = static_cast<std::size_t>(scan.geometry.bytesPerLine);
    const std::size_t depth = std::min(renderAhead_, std::max<std::size_t>(2, kMaxRenderAheadBytes / bytesPerLine));
    // A line of 1-bit data costs as much to render as a line of gray but carries an eighth of the
    // bytes, and one thread alone fell behind a terminal: lines that stand alone may be shared out.
    RenderAhead::MakeRenderer helper;
    if (scan.renderer->LinesIndependent()) {
      helper = [parameters = parameters_, geometry = scan.geometry, image = scan.image] {
        return std::make_unique<LineRenderer>(parameters, geometry, *image);
      };
    }
    scan.ahead = std::make_unique<RenderAhead>(std::move(scan.renderer), scan.geometry.lines, bytesPerLine, depth,
                                               std::move(helper), RenderThreads());
  }
  scan_ = std::move(scan);
  if (transcript_) {
    transcript_->Note("scan of " + std::to_string(scan_->geometry.lines) + " lines of " +
                      std::to_string(scan_->geometry.bytesPerLine) + " bytes");
  }
}

// Leaves output_ alone: replies already queued can still be read after the scan has stopped.
void Emulator::StopScan(DeviceError error, const char* note) {
  Post(error);
  if (transcript_) transcript_->Note(note);
  scan_.reset();
  lineDue_.reset();
}

// Appends one line to output_ and returns true, or returns false when there is none now. The fault
// checks come before the end-of-page check, so a jam set for exactly the page's line count is
// reported as a jam and not as a normal end.
bool Emulator::ProduceLine() {
  if (!scan_) return false;
  const Faults& faults = options_.faults;
  Scan& scan = *scan_;
  // A copy, because resetting scan_ below destroys what scan refers to while the note still needs
  // the count.
  const std::int64_t sent = scan.linesSent;
  if (faults.hangUpAfterLines && sent >= *faults.hangUpAfterLines) {
    hungUp_ = true;
    scan_.reset();
    if (transcript_) transcript_->Note("hung up after " + std::to_string(sent) + " lines");
    return false;
  }
  if (faults.paperJamAfterLines && sent >= *faults.paperJamAfterLines) {
    StopScan(DeviceError::kPaperJam, "paper jam");
    return false;
  }
  if (faults.hardwareFailureAfterLines && sent >= *faults.hardwareFailureAfterLines) {
    StopScan(DeviceError::kHardwareFailure, "hardware failure");
    return false;
  }
  if (sent >= scan.geometry.lines) {
    scan_.reset();
    if (transcript_) transcript_->Note("end of scan");
    return false;
  }
  if (faults.lineDelay.count() > 0) {
    if (!paced_) {
      std::this_thread::sleep_for(faults.lineDelay);
    } else {
      const auto now = std::chrono::steady_clock::now();
      // The first call sets the due time and returns false, as do calls before that time. The
      // first call at or after it clears the time and goes on to the line, so the next delay
      // starts only when another line is asked for.
      if (!lineDue_) lineDue_ = now + faults.lineDelay;
      if (now < *lineDue_) return false;
      lineDue_.reset();
    }
  }

  const auto bytesPerLine = static_cast<std::size_t>(scan.geometry.bytesPerLine);
  Compact();
  const std::size_t start = output_.size();
  output_.resize(start + bytesPerLine);
  // Taken after the resize, which may move the buffer and would leave an earlier span dangling.
  const auto line = std::span(output_).subspan(start, bytesPerLine);
  if (scan.ahead) {
    scan.ahead->TakeNext(line);
  } else {
    scan.renderer->Render(sent, line);
  }
  std::size_t length = bytesPerLine;
  // shortLine counts from 1. A 100-byte line is cut to 50 and a 1-byte line to nothing; it still
  // counts as sent.
  if (faults.shortLine && *faults.shortLine == sent + 1 && length > 0) {
    length = std::min(length - 1, length / 2);
    output_.resize(start + length);
  }
  scan.linesSent = sent + 1;
  if (transcript_) {
    transcript_->ImageLine(scan.linesSent, scan.geometry.lines, static_cast<std::int64_t>(length),
                           scan.geometry.bytesPerLine);
  }
  return true;
}

std::size_t Emulator::Read(std::span<std::uint8_t> out) {
  if (hungUp_ || out.empty()) return 0;
  // An empty line (a window of no width) would loop forever here, so it ends the scan.
  while (Pending() == 0) {
    if (!ProduceLine()) return 0;
    if (scan_ && scan_->geometry.bytesPerLine == 0) {
      scan_.reset();
      return 0;
    }
  }
  // A 1000-byte line read through a 300-byte buffer leaves in pieces of 300, 300, 300 and 100, and
  // only then is the next line produced.
  const std::size_t n = std::min(out.size(), Pending());
  std::memcpy(out.data(), output_.data() + outputStart_, n);
  outputStart_ += n;
  if (outputStart_ == output_.size()) {
    output_.clear();
    outputStart_ = 0;
  }
  return n;
}

}  // namespace scanner
