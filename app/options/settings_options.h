// The scan options of `dozscan scan` and `dozscan config`, and the settings record they make.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "app/record/settings_record.h"

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace host {
class SettingsStore;
}

namespace app {

// A command line that asks for something impossible; exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct SettingsOptions {
  std::string mode;
  int resolution = 0;
  int scale = 0;
  int brightness = 0;
  int contrast = 0;
  bool inverse = false;
  bool mirror = false;
  bool autoBackground = false;
  double left = 0;  // millimetres
  double top = 0;
  double width = 0;
  double height = 0;
  std::string config;
  std::string preset;

  struct Given {
    CLI::Option* mode = nullptr;
    CLI::Option* resolution = nullptr;
    CLI::Option* scale = nullptr;
    CLI::Option* brightness = nullptr;
    CLI::Option* contrast = nullptr;
    CLI::Option* inverse = nullptr;
    CLI::Option* mirror = nullptr;
    CLI::Option* autoBackground = nullptr;
    CLI::Option* left = nullptr;
    CLI::Option* top = nullptr;
    CLI::Option* width = nullptr;
    CLI::Option* height = nullptr;
    CLI::Option* config = nullptr;
    CLI::Option* preset = nullptr;
  } given;
};

void AddSettingsOptions(CLI::App& command, SettingsOptions& options);

// The defaults, or the record of --config or --preset, with every given option applied. Throws
// UsageError: a --config the driver would throw away, an unknown or damaged --preset, an empty
// selection.
SettingsRecord BuildSettingsRecord(const SettingsOptions& options, host::SettingsStore* store,
                                   const std::function<void(const std::string&)>& warn = {});

// "the stored ones are "a", "b"" or "no parameter sets are stored", for messages.
std::string KnownParameterSets(host::SettingsStore* store);

// The longest name a parameter set may have, in bytes: it stands in the dialog's combo box.
constexpr std::size_t kMaxParameterSetName = 64;
// A name as messages show it: a longer one (stored before the limit) cut, with "..." after it.
std::string ShownParameterSetName(const std::string& name);

}  // namespace app
