/*
 * Turns command-line text into a configured device and serves it on a pseudo-terminal.
 * AddEmulatorOptions registers callbacks that write straight into the caller's settings, so the
 * settings must outlive the parse, and the parse must come before the other two functions read
 * them. MakeEmulatorOptions copies the device options and loads the picture, which is when
 * unreadable image data is noticed. ServeEmulatorOnPty builds the device from that copy, keeps it
 * and its transcript alive for the session, and turns a standard exception into a line on `err`
 * and status 1.
 */
#include "scanner/emulator_cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>

#include "scanner/emulator.h"
#include "scanner/gray_image.h"
#include "scanner/pty_server.h"
#include "scanner/transcript.h"

namespace scanner {
namespace {

// Counted in bytes and inclusive: a text of 255 bytes passes, one of 256 is refused.
constexpr std::size_t kMaxIdentityText = 255;

// Splits at the first comma and lets each number use up its whole side, so "-127,127" gives -127
// and 127, while "1, 2", "+1,2" and "1,2,3" give nothing.
std::optional<Range> ParseRange(const std::string& text) {
  auto comma = text.find(',');
  if (comma == std::string::npos) return std::nullopt;
  Range range;
  const char* first = text.data();
  const char* middle = first + comma;
  const char* last = first + text.size();
  auto a = std::from_chars(first, middle, range.min);
  auto b = std::from_chars(middle + 1, last, range.max);
  // The device's values travel as 16-bit numbers.
  auto fits = [](int v) { return v >= -32768 && v <= 32767; };
  // The error codes catch an empty side (",5") or a number too large for its type; the end
  // pointers catch leftovers ("12x,300"). Equal ends are a valid range.
  if (a.ec != std::errc() || a.ptr != middle || b.ec != std::errc() || b.ptr != last || range.min > range.max ||
      !fits(range.min) || !fits(range.max)) {
    return std::nullopt;
  }
  return range;
}

// The callback keeps a reference to `range`, which must still exist when the app parses. The
// default in the help is read here, at registration, so it shows the value before any parsing.
void AddRange(CLI::App& app, const std::string& name, Range& range, const std::string& what) {
  app.add_option_function<std::string>(
         name,
         [&range, name](const std::string& text) {
           auto parsed = ParseRange(text);
           if (!parsed) {
             // A ValidationError is a CLI::ParseError, so a bad range ends up as a usage error;
             // `range` keeps its old value.
             throw CLI::ValidationError(name,
                                        "expected MIN,MAX with MIN <= MAX, both from -32768 to 32767, got " + text);
           }
           range = *parsed;
         },
         "range reported for " + what + " (default " + std::to_string(range.min) + "," + std::to_string(range.max) +
             ")")
      ->type_name("MIN,MAX");
}

// The list is written out by hand: a new error shows up in the help only once it is added here.
std::string ErrorNames() {
  std::string names;
  for (auto e : {DeviceError::kNone, DeviceError::kCommand, DeviceError::kUnknownCommand, DeviceError::kParameter,
                 DeviceError::kIllegalWindow, DeviceError::kPaperJam, DeviceError::kHardwareFailure}) {
    if (!names.empty()) names += ", ";
    names += DeviceErrorName(e);
  }
  return names;
}

}  // namespace

void AddEmulatorOptions(CLI::App& app, EmulatorCliSettings& s) {
  EmulatorOptions& o = s.options;
  Faults& f = o.faults;
  // A CLI11 validator returns an empty string to accept the value and a message to refuse it.
  auto text = CLI::Validator(
      [](std::string& v) {
        return v.size() <= kMaxIdentityText ? std::string()
                                            : "at most " + std::to_string(kMaxIdentityText) + " characters";
      },
      "TEXT");

  app.add_option("--model", o.model, "model text; one that does not begin with 9195 scans 4-bit gray")
      ->capture_default_str()
      ->check(text);
  app.add_option("--date-code", o.dateCode, "firmware date code")->capture_default_str()->check(text);
  AddRange(app, "--resolution-range", o.resolutionRange, "the resolution");
  AddRange(app, "--scale-range", o.scaleRange, "the scale");
  AddRange(app, "--brightness-range", o.brightnessRange, "the brightness");
  AddRange(app, "--contrast-range", o.contrastRange, "the contrast");
  app.add_option_function<std::string>(
         "--current-error",
         [&o](const std::string& name) {
           auto error = ParseDeviceError(name);
           if (!error) throw CLI::ValidationError("--current-error", "unknown error " + name);
           o.currentError = *error;
         },
         "error the device starts with: " + ErrorNames())
      ->type_name("ERROR");

  app.add_option_function<std::vector<std::string>>(
         "--fail-command",
         [&f](const std::vector<std::string>& list) {
           // Faults are appended in the order given. A bad item stops the parse, with the items
           // before it already stored.
           for (const auto& item : list) {
             auto fault = ParseFailingCommand(item);
             if (!fault) {
               throw CLI::ValidationError("--fail-command", "cannot read " + item);
             }
             f.failingCommands.push_back(*fault);
           }
         },
         "answer this command with an error status: the command without ESC, e.g. aR, a300R, "
         "oE, f0S, E; append =ERROR for another error than command (repeatable)")
      ->type_name("CMD[=ERROR]");
  // The numbers go into a set, so repeating one changes nothing, and any integer is accepted.
  app.add_option_function<std::vector<int>>(
         "--no-answer", [&f](const std::vector<int>& v) { f.silentInquiries.insert(v.begin(), v.end()); },
         "give no answer to inquiries of this parameter number (repeatable)")
      ->type_name("PARAM");
  app.add_option_function<std::vector<int>>(
         "--overlong-reply", [&f](const std::vector<int>& v) { f.overlongReplies.insert(v.begin(), v.end()); },
         "pad the numeric reply of this parameter to " + std::to_string(kOverlongReplyLength) +
             " characters (repeatable)")
      ->type_name("PARAM");
  app.add_option_function<std::vector<int>>(
         "--overlong-block", [&f](const std::vector<int>& v) { f.overlongBlocks.insert(v.begin(), v.end()); },
         "pad the block reply of parameter 3 or 4 to " + std::to_string(kOverlongReplyLength) + " bytes (repeatable)")
      ->type_name("PARAM")
      ->check(CLI::IsMember({3, 4}));
  // The field stays empty unless the option is given, so 0 is a setting of its own and differs
  // from leaving the option out.
  app.add_option_function<std::int64_t>(
         "--paper-jam-after", [&f](std::int64_t n) { f.paperJamAfterLines = n; },
         "stop the scan with a paper jam after N lines")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  app.add_option_function<std::int64_t>(
         "--hardware-failure-after", [&f](std::int64_t n) { f.hardwareFailureAfterLines = n; },
         "stop the scan with a hardware failure after N lines")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  // Lines count from 1 here, hence a check that refuses 0, unlike the "after N lines" options.
  app.add_option_function<std::int64_t>(
         "--short-line", [&f](std::int64_t n) { f.shortLine = n; },
         "send image line N (from 1) with only half its bytes")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  app.add_option_function<std::int64_t>(
         "--hang-up-after", [&f](std::int64_t n) { f.hangUpAfterLines = n; }, "hang up after N image lines")
      ->type_name("N")
      ->check(CLI::NonNegativeNumber);
  app.add_option_function<int>(
         "--line-delay-ms", [&f](int ms) { f.lineDelay = std::chrono::milliseconds(ms); },
         "a slow device: wait this long before each image line")
      ->type_name("MS")
      ->check(CLI::Range(0, 60'000));

  app.add_option("--image", s.imagePath, "a PNG, JPEG or PNM picture on the platen instead of the test chart")
      ->check(CLI::ExistingFile);
  // Set through a callback so that the optional stays empty without --dpi, which lets the file's
  // own resolution count. Without --image the value is never read.
  app.add_option_function<double>(
         "--dpi", [&s](double dpi) { s.imageDotsPerInch = dpi; },
         "the picture lies on the platen at this many dots per inch (default: as the file says, else 300)")
      ->type_name("N")
      ->check(CLI::Range(1.0, 100000.0));
  // Neither path is checked while parsing; a transcript that cannot be opened is reported when
  // serving starts, with status 1 instead of a usage error.
  app.add_option("--transcript", s.transcriptPath, "write the conversation to this file");
  app.add_option("--link", s.linkPath, "make this path a symbolic link to the device");
}

EmulatorOptions MakeEmulatorOptions(const EmulatorCliSettings& settings) {
  EmulatorOptions options = settings.options;
  if (!settings.imagePath.empty()) {
    // dotsPerInch is 0 when the file states no resolution, and then 300 applies. A picture 1200
    // pixels wide is 4 inches wide at 300, but 8 with --dpi 150, whatever its file says.
    GrayImage picture = ReadImageFile(settings.imagePath);
    // As dozscan scan --image places it: the same photo is the same size on both platens.
    const double dpi = settings.imageDotsPerInch ? *settings.imageDotsPerInch
                       : picture.dotsPerInch > 0 ? picture.dotsPerInch
                                                 : kDefaultImageDpi;
    options.image = std::make_shared<PlacedImage>(std::move(picture), dpi);
  }
  return options;
}

int ServeEmulatorOnPty(const EmulatorCliSettings& settings, std::string_view program, std::ostream& out,
                       std::ostream& err, ServeAnnouncement announcement) {
  try {
    // Declared before the emulator so that they are destroyed after it: the emulator holds a bare
    // pointer to the transcript, which writes to this stream.
    std::ofstream transcriptFile;
    std::unique_ptr<Transcript> transcript;
    if (!settings.transcriptPath.empty()) {
      // Opening empties an existing file, and this happens before the picture is loaded, so a bad
      // picture still costs the old transcript.
      transcriptFile.open(settings.transcriptPath, std::ios::out | std::ios::trunc);
      if (!transcriptFile) throw std::runtime_error(settings.transcriptPath + ": cannot open");
      transcript = std::make_unique<Transcript>(transcriptFile);
    }
    Emulator emulator(MakeEmulatorOptions(settings), transcript.get());
    // Lives outside the server's block because it is read after the server is destroyed.
    std::string reason;
    {
      PtyServer server(settings.linkPath);
      reason = server.Serve(emulator, -1, [&] {
        if (announcement == ServeAnnouncement::kPath) {
          // std::endl flushes, so a script reading through a pipe gets the path at once and not
          // when a buffer fills.
          out << server.SlavePath() << std::endl;
        } else {
          out << "serving "
              << (server.LinkPath().empty() ? server.SlavePath() : server.LinkPath() + " (" + server.SlavePath() + ")")
              << "; Ctrl-C stops" << std::endl;
        }
      });
    }
    // Said once the server is gone, with its link: nothing of it is left when the line appears.
    const char* why = reason == "signal" ? "by a signal" : reason == "hung up" ? "the device hung up" : "on request";
    err << program << ": stopped (" << why << ")";
    if (!settings.linkPath.empty()) err << "; " << settings.linkPath << " is removed";
    err << "\n";
    // A transcript that lost part of the conversation (a full disk) is no record of it.
    if (transcript) {
      // Without the flush, a write error on the last buffered bytes would only occur in the
      // stream's destructor, where nobody sees it. Earlier failures still show, as the stream
      // keeps its error state.
      transcriptFile.flush();
      if (!transcriptFile) {
        err << program << ": the transcript " << settings.transcriptPath << " could not be written in full\n";
        return 1;
      }
    }
    // A signal, a hang-up and a requested stop all count as success.
    return 0;
  } catch (const std::exception& error) {
    err << program << ": " << error.what() << "\n";
    return 1;
  }
}

}  // namespace scanner
