// doz300u-emulator: a software scanner behind a pseudo-terminal.
#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <memory>

#include "scanner/emulator.h"
#include "scanner/emulator_cli.h"
#include "scanner/pty_server.h"
#include "scanner/transcript.h"

int main(int argc, char** argv) {
  CLI::App app{
      "A software DOZ300U scanner behind a pseudo-terminal. Prints the device's path and "
      "serves until interrupted."};
  scanner::EmulatorCliSettings settings;
  scanner::AddEmulatorOptions(app, settings);
  CLI11_PARSE(app, argc, argv);

  try {
    std::ofstream transcriptFile;
    std::unique_ptr<scanner::Transcript> transcript;
    if (!settings.transcriptPath.empty()) {
      transcriptFile.open(settings.transcriptPath, std::ios::out | std::ios::trunc);
      if (!transcriptFile) throw std::runtime_error(settings.transcriptPath + ": cannot open");
      transcript = std::make_unique<scanner::Transcript>(transcriptFile);
    }
    scanner::Emulator emulator(scanner::MakeEmulatorOptions(settings), transcript.get());
    scanner::PtyServer server(settings.linkPath);
    std::cout << server.SlavePath() << std::endl;
    std::string reason = server.Serve(emulator);
    std::cerr << "doz300u-emulator: " << reason << ", stopping\n";
  } catch (const std::exception& e) {
    std::cerr << "doz300u-emulator: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
