#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "scanner/emulator_options.h"

namespace CLI {
class App;
}

namespace scanner {

// Everything the emulator's command line sets; the options of the device are bound directly.
struct EmulatorCliSettings {
  EmulatorOptions options;
  std::string imagePath;                   // empty: the built-in test chart
  std::optional<double> imageDotsPerInch;  // empty: as the picture says, else kDefaultImageDpi
  std::string transcriptPath;
  std::string linkPath;
};

inline constexpr double kDefaultImageDpi = 300;

// What the help says of the exit status of a server of the emulator.
inline constexpr const char* kEmulatorExitStatus =
    "Exit status: 0 once stopped (Ctrl-C, SIGTERM, SIGHUP) or hung up; 1 the emulator could not serve or its "
    "transcript was not written in full (the reason is printed); 2 a usage error.";

// Adds the emulator's options to app; shared by doz300u-emulator and any tool that starts one.
void AddEmulatorOptions(CLI::App& app, EmulatorCliSettings& settings);

// The device options with the user's image loaded onto the platen. Throws std::runtime_error.
EmulatorOptions MakeEmulatorOptions(const EmulatorCliSettings& settings);

// How the server says where it serves: the terminal's path alone, for a script that reads it, or a
// sentence for a person ("serving /tmp/doz300u (/dev/pts/3); Ctrl-C stops").
enum class ServeAnnouncement { kPath, kSentence };

// Serves an emulator set up from `settings` behind a pseudo-terminal until interrupted: says where
// on `out`, and why it stopped, or what went wrong, on `err` after `program`. Returns the exit
// status, 0 or 1.
int ServeEmulatorOnPty(const EmulatorCliSettings& settings, std::string_view program, std::ostream& out,
                       std::ostream& err, ServeAnnouncement announcement = ServeAnnouncement::kPath);

}  // namespace scanner
