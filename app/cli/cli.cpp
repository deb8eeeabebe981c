/*
 * Parses the dozscan command line and hands it to the Run function of the chosen subcommand, or to
 * the device listing. Options write into local command structs while CLI11 parses, so these must
 * exist before the parse and outlive it. What parsing cannot settle follows afterwards: device
 * paths are chosen first, then facts such as whether -o was given are copied into the struct, and
 * then the command runs. Help and version requests end with 0, parse failures and a UsageError
 * with 2; otherwise the Run function's result is the exit status.
 */
#include "app/cli/cli.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/cli/commands.h"
#include "app/cli/device_listing.h"
#include "app/cli/preset_commands.h"
#include "app/cli/ui_library.h"
#include "app/options/output_format.h"
#include "app/ui/ui_command.h"

#ifndef DOZSCAN_VERSION
// A build that defines no version answers --version with "dozscan unknown".
#define DOZSCAN_VERSION "unknown"
#endif

namespace app {
namespace {

constexpr int kUsageError = 2;

// Footer of the main help and of scan and prescan; emulator has its own. The numbers must stay in
// step with kUsageError and with what the Run functions return.
constexpr const char* kExitStatus =
    "Exit status: 0 done; 1 no image was made or the scanner did not answer (the reason is printed), also after "
    "a stop by Ctrl-C, SIGTERM or SIGHUP, which removes the unfinished file; 2 a usage error, or a scan that "
    "cannot be made as asked (a selection off the platen, an image larger than the host takes). A second stop "
    "signal ends dozscan at once, by that signal.";

// Used for the program itself and for its subcommands, so -d may stand before or after the
// subcommand's name. Each place fills its own string, and ChooseDevicePath settles which one
// counts.
CLI::Option* AddDevicePath(CLI::App& command, std::string& path) {
  // An empty -d (a shell variable that was not set) would otherwise scan the built-in scanner's page.
  const CLI::Validator named(
      [](std::string& value) {
        // A CLI11 validator fails by returning a message and passes by returning an empty string.
        return value.empty() ? std::string("names no device; leave -d out for the built-in scanner") : std::string();
      },
      "");
  return command
      .add_option("-d,--device", path,
                  "the scanner device (a terminal or pseudo-terminal; default DIRUV_DEVICE); without either the "
                  "built-in emulator serves")
      ->check(named);
}

void AddDeviceOptions(CLI::App& command, DeviceChoice& device) {
  AddDevicePath(command, device.path);
  command
      .add_option("--image", device.image,
                  "the built-in emulator scans this PNG, JPEG or PNM picture; given again, page k scans the k-th "
                  "(not with a device)")
      ->check(CLI::ExistingFile);
  // The callback runs only when --image-dpi is given; otherwise imageDpi keeps its initial value.
  // The range includes both ends and keeps out zero and negative densities.
  command
      .add_option_function<double>(
          "--image-dpi", [&device](double dpi) { device.imageDpi = dpi; },
          "the pictures lie on the glass at this many dots per inch (default: as the file says, else 300; "
          "not with a device)")
      ->type_name("N")
      ->check(CLI::Range(1.0, 100000.0));
  command.add_option("--model", device.model, "the built-in emulator's model text (not with a device)");
}

// The output string must already hold its default, because capture_default_str copies the present
// value into the help text. The option is returned so that the caller can count its uses after
// parsing.
CLI::Option* AddOutputOptions(CLI::App& command, std::string& output, std::string& format) {
  CLI::Option* given = command.add_option("-o,--output,--output-file", output, "the image file, - for standard output")
                           ->capture_default_str();
  command
      .add_option("--format", format,
                  "the image format (default: from the file name's extension, png for standard output)")
      ->check(CLI::IsMember(ImageFormatOptionNames(), CLI::ignore_case));
  return given;
}

// Both ends are allowed: 0 and 1000 pass, 1001 is a usage error.
void AddRetry(CLI::App& command, int& retries) {
  command.add_option("--retry", retries, "answer Retry this many times")->check(CLI::Range(0, 1000));
}

// The pointers are borrowed: the CLI::App owns its subcommands, so they are valid only as long as
// it lives.
struct PresetCommands {
  CLI::App* preset;
  CLI::App* list;
  CLI::App* save;
  CLI::App* show;
  CLI::App* remove;
};

// save, show and remove bind NAME to the same field, which works because only one of them can be
// parsed in a run. list leaves the name untouched.
PresetCommands AddPresetCommands(CLI::App& app, PresetCommand& preset) {
  PresetCommands c{};
  c.preset = app.add_subcommand("preset", "the named parameter sets of the settings dialog's Parameters group");
  // A bare "dozscan preset" already fails in parsing, which PresetAction relies on.
  c.preset->require_subcommand(1);
  c.list = c.preset->add_subcommand("list", "print the names of the stored sets, one a line");
  c.save = c.preset->add_subcommand("save", "store the scan options under NAME");
  c.save->add_option("NAME", preset.name, "the name of the set")->required();
  AddSettingsOptions(*c.save, preset.settings);
  AddProcessingOptions(*c.save, preset.processing);
  c.save->add_flag("--replace", preset.replace, "replace a stored set of that name");
  c.show = c.preset->add_subcommand("show", "print the configuration string and the fields of a set");
  c.show->add_option("NAME", preset.name, "the name of the set")->required();
  c.remove = c.preset->add_subcommand("remove", "remove a stored set");
  c.remove->add_option("NAME", preset.name, "the name of the set")->required();
  return c;
}

// Valid only after a parse that chose preset. One of the four was then parsed, so when the first
// three tests fail it was list.
PresetCommand::Action PresetAction(const PresetCommands& c) {
  if (*c.save) return PresetCommand::Action::kSave;
  if (*c.show) return PresetCommand::Action::kShow;
  if (*c.remove) return PresetCommand::Action::kRemove;
  return PresetCommand::Action::kList;
}

// -d given to a subcommand, else before it, else DIRUV_DEVICE: the driver's platform layer would
// fall back to that variable itself, but dozscan maps the device before it loads the driver.
void ChooseDevicePath(std::string& path, const std::string& beforeSubcommand) {
  // With -d A before the subcommand and -d B after it, B stays. If no source names a device, the
  // path stays empty and the built-in emulator serves.
  if (!path.empty()) return;
  path = beforeSubcommand;
  if (!path.empty()) return;
  // getenv returns null for an unset variable, and a std::string must not be assigned from null.
  if (const char* fromEnvironment = std::getenv("DIRUV_DEVICE")) path = fromEnvironment;
}

// The same choice for every deflating format: PNG, and TIFF's gray strips.
void AddCompressionOption(CLI::App& command, host::WriterOptions& writer) {
  // The name is checked before the callback runs, so the optional is dereferenced only for names
  // that passed. The lambda holds a reference to writer, which must live until parsing ends.
  command
      .add_option_function<std::string>(
          "--png-compression",
          [&writer](const std::string& name) { writer.compression = *host::CompressionFromName(name); },
          "fast, default or small: the same image, written faster or smaller (PNG, and TIFF in gray)")
      ->check(CLI::IsMember({"fast", "default", "small"}, CLI::ignore_case));
}

}  // namespace

// Registration order matters: the loop over the options of config and the loop that adds the
// version flags each see only what was added above them.
int RunDozscan(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Scans with the DOZ300U driver, as a host application does."};
  app.name("dozscan");
  // No subcommand is allowed here so that --list-devices can stand alone; a bare "dozscan"
  // therefore passes the parse and is refused at the end of this function.
  app.require_subcommand(0, 1);
  const std::string version = std::string("dozscan ") + DOZSCAN_VERSION;
  app.set_version_flag("-V,--version", version);
  app.footer(kExitStatus);

  std::string topDevice;
  AddDevicePath(app, topDevice);
  bool listDevicesAsked = false;
  app.add_flag("-L,--list-devices", listDevicesAsked,
               "list the scanner of -d or DIRUV_DEVICE and the built-in one, with their models");

  ScanCommand scan;
  CLI::App* scanCommand = app.add_subcommand("scan", "scan an image into a file");
  scanCommand->footer(kExitStatus);
  AddDeviceOptions(*scanCommand, scan.device);
  CLI::Option* scanOutput = AddOutputOptions(*scanCommand, scan.output, scan.format);
  AddSettingsOptions(*scanCommand, scan.settings);
  AddCompressionOption(*scanCommand, scan.writer);
  scanCommand->add_flag("-p,--progress", scan.progress, "print the progress on standard error");
  scanCommand->add_flag("-A,--all-options", scan.listOptions,
                        "list every option with the range the scanner reports, its default and the value a scan "
                        "would use; scans nothing");
  AddRetry(*scanCommand, scan.retries);
  AddDocumentOptions(*scanCommand, scan.document);
  AddProcessingOptions(*scanCommand, scan.processing);

  PrescanCommand prescan;
  CLI::App* prescanCommand = app.add_subcommand("prescan", "write the preview of the whole page");
  prescanCommand->footer(kExitStatus);
  AddDeviceOptions(*prescanCommand, prescan.device);
  AddOutputOptions(*prescanCommand, prescan.output, prescan.format);
  AddCompressionOption(*prescanCommand, prescan.writer);
  AddRetry(*prescanCommand, prescan.retries);

  InfoCommand info;
  CLI::App* infoCommand = app.add_subcommand("info", "show the scanner's model, firmware date code and error");
  AddDeviceOptions(*infoCommand, info.device);
  infoCommand->add_flag("--clear-error", info.clearError, "clear the scanner's error and say which it was");

  ConfigCommand config;
  CLI::App* configCommand = app.add_subcommand("config", "print the configuration string of the scan options");
  AddSettingsOptions(*configCommand, config.settings);
  CLI::Option* show = configCommand->add_option("--show", config.show, "print the fields of this configuration string");
  // --show reads a string as it is: a scan option beside it would be passed over without a word.
  for (CLI::Option* option : configCommand->get_options()) {
    // An exclusion works in both directions, whichever option comes first on the command line.
    // Scan options for config must be added above this loop, or --show would accept them.
    if (option != show && !option->check_name("--help")) show->excludes(option);
  }

  PresetCommand preset;
  const PresetCommands presetCommands = AddPresetCommands(app, preset);

  scanner::EmulatorCliSettings emulator;
  CLI::App* emulatorCommand = app.add_subcommand("emulator", "serve a software scanner behind a pseudo-terminal");
  emulatorCommand->footer(scanner::kEmulatorExitStatus);
  scanner::AddEmulatorOptions(*emulatorCommand, emulator);

  app::ui::UiOptions ui;
  CLI::App* uiCommand = app::ui::AddUiCommand(app, ui);

  // "dozscan scan --version" is how many ask, as other tools take it after their command too.
  for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; })) {
    // The filter accepts everything, so the loop visits the registered subcommands; without a
    // filter get_subcommands returns the parsed ones, as used below. Nested ones such as "preset
    // list" are not visited.
    command->set_version_flag("-V,--version", version);
  }

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help and version requests arrive as exceptions too, with code 0. CLI11's other codes, such
    // as 105 for a failed check, become 2.
    const int code = app.exit(error, out, err);
    return code == 0 ? 0 : kUsageError;
  }

  // A rewritten progress line only makes sense where a person watches it.
  scan.progressOnTerminal = &err == &std::cerr && isatty(STDERR_FILENO) == 1;
  // This has to follow the parse, which fills topDevice. Paths of subcommands that were not chosen
  // are filled as well, but go unused.
  for (std::string* path : {&scan.device.path, &prescan.device.path, &info.device.path, &ui.device.path}) {
    ChooseDevicePath(*path, topDevice);
  }
  ListDevicesCommand listDevices;
  // The listing has no -d of its own, so it starts from an empty path and takes the top-level one
  // or the variable.
  ChooseDevicePath(listDevices.devicePath, topDevice);

  try {
    if (listDevicesAsked) {
      if (app.get_subcommands().empty()) return RunListDevices(listDevices, out, err);
      throw UsageError("--list-devices takes no subcommand");
    }
    if (*scanCommand) {
      // The output string holds a default, so only the count shows whether the user named a file,
      // even one equal to the default.
      scan.outputGiven = scanOutput->count() > 0;
      return RunScan(scan, out, err);
    }
    if (*prescanCommand) return RunPrescan(prescan, out, err);
    if (*infoCommand) return RunInfo(info, out, err);
    if (*configCommand) {
      // A --show with empty text still counts as given, so RunConfig describes that text instead
      // of building a string from options.
      config.showGiven = show->count() > 0;
      return RunConfig(config, out, err);
    }
    if (*presetCommands.preset) {
      preset.action = PresetAction(presetCommands);
      return RunPreset(preset, out, err);
    }
    if (*emulatorCommand) return RunEmulator(emulator, out, err);
    if (*uiCommand) return RunUiFromLibrary(ui, out, err);
    // Reached only when neither a subcommand nor --list-devices was given.
    throw UsageError("a subcommand is needed (scan, prescan, info, config, preset, emulator, ui), or --list-devices");
  } catch (const UsageError& error) {
    // A UsageError also arrives here from request building that a Run function does outside its
    // own try block, as RunScan does.
    err << "dozscan: " << error.what() << "\n";
    return kUsageError;
  }
}

}  // namespace app
