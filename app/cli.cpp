/*
 * Turns a dozscan command line into one call of a Run function and returns its exit status.
 * RunDozscan sets up the subcommands and binds their options to fields of local command structs,
 * so parsing itself fills the struct that the chosen Run function receives. CLI11 keeps references
 * to those fields, so the structs must exist before the parse and outlive it. Output goes to the
 * two streams the caller passes in, and a failed parse or a UsageError ends with status 2.
 */
#include "app/cli.h"

#include <CLI/CLI.hpp>
#include <string>

#include "app/commands.h"
#include "app/ui/ui_command.h"
#include "app/ui_library.h"

namespace app {
namespace {

constexpr int kUsageError = 2;

// With emulatorSetup false a command gets -d alone. The fields are bound by reference, so device
// must live until parsing is over.
void AddDeviceOptions(CLI::App& command, DeviceChoice& device, bool emulatorSetup) {
  command.add_option("-d,--device", device.path,
                     "the scanner device (a terminal or pseudo-terminal); "
                     "without it the built-in emulator serves");
  if (emulatorSetup) {
    // The file's existence is tested during parsing, so a mistyped path ends as a usage error
    // before any command runs.
    command.add_option("--image", device.image, "the built-in emulator scans this image")->check(CLI::ExistingFile);
    command.add_option("--model", device.model, "the built-in emulator's model text");
  }
}

// The same choice for every deflating format: PNG, and TIFF's gray strips.
void AddCompressionOption(CLI::App& command, host::WriterOptions& writer) {
  // The check runs before the callback, so the optional is dereferenced only for names the check
  // has passed. Without the option the callback is not called and writer keeps its initial
  // compression.
  command
      .add_option_function<std::string>(
          "--png-compression",
          [&writer](const std::string& name) { writer.compression = *host::CompressionFromName(name); },
          "fast, default or small: the same image, written faster or smaller (PNG, and TIFF in gray)")
      ->check(CLI::IsMember({"fast", "default", "small"}, CLI::ignore_case));
}

}  // namespace

int RunDozscan(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  CLI::App app{"Scans with the DOZ300U driver, as a host application does."};
  app.name("dozscan");
  app.require_subcommand(1);

  ScanCommand scan;
  CLI::App* scanCommand = app.add_subcommand("scan", "scan an image into a file");
  AddDeviceOptions(*scanCommand, scan.device, true);
  scanCommand->add_option("-o,--output", scan.output, "the image file, - for standard output (default scan.png)");
  scanCommand
      ->add_option("--format", scan.format, "png, tiff or pnm (default: from the file name, png for standard output)")
      ->check(CLI::IsMember({"png", "tiff", "pnm"}));
  AddSettingsOptions(*scanCommand, scan.settings);
  AddCompressionOption(*scanCommand, scan.writer);
  scanCommand->add_flag("-p,--progress", scan.progress, "print the progress on standard error");
  scanCommand->add_option("--retry", scan.retries, "answer Retry this many times")->check(CLI::Range(0, 1000));

  PrescanCommand prescan;
  CLI::App* prescanCommand = app.add_subcommand("prescan", "write the preview of the whole page");
  AddDeviceOptions(*prescanCommand, prescan.device, true);
  prescanCommand->add_option("-o,--output", prescan.output,
                             "the image file, - for standard output (default prescan.png)");
  AddCompressionOption(*prescanCommand, prescan.writer);
  prescanCommand->add_option("--retry", prescan.retries, "answer Retry this many times")->check(CLI::Range(0, 1000));

  InfoCommand info;
  CLI::App* infoCommand = app.add_subcommand("info", "show the scanner's model, firmware date code and error");
  AddDeviceOptions(*infoCommand, info.device, true);
  infoCommand->add_flag("--clear-error", info.clearError, "clear the scanner's error first");

  ConfigCommand config;
  CLI::App* configCommand = app.add_subcommand("config", "print the configuration string of the scan options");
  AddSettingsOptions(*configCommand, config.settings);
  // The pointer is kept so that the uses of --show can be counted after parsing.
  CLI::Option* show = configCommand->add_option("--show", config.show, "print the fields of this configuration string");

  scanner::EmulatorCliSettings emulator;
  CLI::App* emulatorCommand = app.add_subcommand("emulator", "serve a software scanner behind a pseudo-terminal");
  scanner::AddEmulatorOptions(*emulatorCommand, emulator);

  app::ui::UiOptions ui;
  CLI::App* uiCommand = app::ui::AddUiCommand(app, ui);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Prints help to out or the error to err and returns CLI11's own code. Help gives 0; a missing
    // subcommand gives 106, which becomes 2 below.
    const int code = app.exit(error, out, err);
    return code == 0 ? 0 : kUsageError;
  }

  try {
    // A subcommand tests true once it was parsed, and require_subcommand(1) lets exactly one
    // through.
    if (*scanCommand) return RunScan(scan, out, err);
    if (*prescanCommand) return RunPrescan(prescan, out, err);
    if (*infoCommand) return RunInfo(info, out, err);
    if (*configCommand) {
      // The count tells a --show with empty text from no --show at all, which the text alone could
      // not.
      config.showGiven = show->count() > 0;
      return RunConfig(config, out, err);
    }
    if (*emulatorCommand) return RunEmulator(emulator, out, err);
    if (*uiCommand) return RunUiFromLibrary(ui, out, err);
  } catch (const UsageError& error) {
    err << "dozscan: " << error.what() << "\n";
    return kUsageError;
  }
  return kUsageError;
}

}  // namespace app
