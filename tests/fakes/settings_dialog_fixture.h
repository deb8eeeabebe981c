// The settings and hardware information dialogs run for real: template from the module, the
// recording host behind them, and a scripted device that answers as the scanner does.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/resources/resource_ids.h"
#include "tests/fakes/driver_fixture.h"
#include "tests/fakes/scripted_device.h"
#include "win16/types.h"
#include "win16/user/input.h"

namespace fakes {

using Steps = std::vector<win16::ScriptInput::Step>;

// What the scripted scanner answers. A limit that is not listed is answered with 0.
struct ScannerAnswers {
  std::map<std::string, INT16> limits;  // by inquiry, "10310L"
  std::string model = "9195A";
  std::string dateCode = "3215";
  std::string currentError = "\x1b*s259dN";  // sent as it stands
  INT16 status = 0;                          // error status after every setting command
};

class DialogTest : public fakes::DriverTest {
 protected:
  void SetUp() override;

  // Runs the dialog with `parameter` as its initialisation parameter and `steps` as the user's
  // input; every step must be reached and every action taken. Returns the dialog's result.
  INT16 Run(WORD templateId, DLGPROC procedure, LPARAM parameter, Steps steps);
  INT16 RunSettings(Steps steps) {
    return Run(driver::kSettingsDialogId, SettingsProcedure(), ResultWordAddress(), std::move(steps));
  }

  // The host's result word, with guard words either side that nothing may touch.
  FARADDR ResultWordAddress() const;
  WORD& ResultWord() { return hostWords[1]; }

  // The commands written since the last ClearCommands, each without its ESC: "*a100R".
  std::vector<std::string> Commands() const;
  void ClearCommands() { device->ClearWritten(); }

  // Maps _DIRUV to a fresh scripted device that answers as `scanner` says.
  void InstallScanner();
  // Loads DRIVER again without its identity resources.
  void ReloadWithoutIdentity();

  static DLGPROC SettingsProcedure();

  std::shared_ptr<fakes::ScriptedDevice> device;
  ScannerAnswers scanner;
  std::array<WORD, 3> hostWords{0xAAAA, 0x5555, 0xBBBB};
  WORD hostWordsSelector = 0;
};

// Appends an action; out of line, where the compiler does not trip over the variant's move.
void Append(Steps& steps, win16::UserAction action);

// Host calls by name only, for comparing orders.
std::vector<std::string> NamesAfter(const std::vector<std::string>& names, const std::string& first);
// The names of the host calls that concern the page window, the scan and the dialog, in order:
// the number parsing that replies go through is left out.
std::vector<std::string> DialogHostCalls(const std::vector<std::string>& names, bool withDefDlgProc = true);

}  // namespace fakes
