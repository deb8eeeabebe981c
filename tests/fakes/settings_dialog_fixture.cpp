/*
 * Runs dialogs of the driver module against scripted user input, with a fake scanner behind them.
 * SetUp exposes the host's result word as a segment, puts the scripted device on _DIRUV and gives
 * the host a default handler that ends the dialog. Run then plays the steps and checks that each
 * was reached and accepted. The device looks up `scanner` at every inquiry, so a test can change
 * an answer at any time before the dialog asks for it.
 */
#include "tests/fakes/settings_dialog_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "driver/abi.h"
#include "driver/library.h"
#include "driver/settings/identity_record.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/user.h"

namespace fakes {
namespace {

constexpr char ESC = '\x1b';

// For parameter "257" and value 0 the reply is ESC followed by "*s257d0E".
std::string NumericReply(const std::string& parameter, INT16 value) {
  return std::string(1, ESC) + "*s" + parameter + "d" + std::to_string(value) + "E";
}

// The byte count before the W tells the reader where the data ends: parameter 3 with "9195A" gives
// ESC and "*s3d5W9195A".
std::string BlockReply(int parameter, const std::string& data) {
  return std::string(1, ESC) + "*s" + std::to_string(parameter) + "d" + std::to_string(data.size()) + "W" + data;
}

}  // namespace

void DialogTest::SetUp() {
  fakes::DriverTest::SetUp();
  // The segment covers the middle word alone; its neighbours are the guard words that Run compares
  // afterwards.
  hostWordsSelector = win16::RegisterSegment(&hostWords[1], sizeof(WORD));
  ASSERT_NE(hostWordsSelector, 0);
  InstallScanner();
  // The host's default processing ends the dialog after Scan and Cancel.
  host->onDefDlgProc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(dialog, wParam == IDOK ? 1 : 0);
    return 0;
  };
}

void DialogTest::InstallScanner() {
  device = fakes::ScriptedDevice::MapAs("_DIRUV");
  device->onWrite = [this](fakes::ScriptedDevice& d, std::string_view written) {
    // Setting commands get no reply. An inquiry is matched against the whole write, so it has to
    // arrive in one piece.
    if (written.size() < 3 || written[0] != ESC || written.substr(1, 2) != "*s") return;
    const std::string inquiry(written.substr(3));
    if (inquiry == "257E") {
      d.Reply(NumericReply("257", scanner.status));
    } else if (inquiry == "259E") {
      d.Reply(scanner.currentError);
    } else if (inquiry == "3E") {
      d.Reply(BlockReply(3, scanner.model));
    } else if (inquiry == "4E") {
      d.Reply(BlockReply(4, scanner.dateCode));
    } else if (inquiry.back() == 'L' || inquiry.back() == 'H') {
      // The key keeps its final letter, but the reply drops it: "10310L" with a limit of 300 is
      // answered with ESC and "*s10310d300E".
      const auto it = scanner.limits.find(inquiry);
      d.Reply(NumericReply(inquiry.substr(0, inquiry.size() - 1), it == scanner.limits.end() ? 0 : it->second));
    }
  };
}

INT16 DialogTest::Run(WORD templateId, DLGPROC procedure, LPARAM parameter, Steps steps) {
  win16::ScriptInput script(std::move(steps));
  // Without this, refusals from an earlier run would be reported again below.
  win16::ClearInputLog();
  INT16 result;
  {
    win16::ScopedInputSource input(&script);
    result = DialogBoxParam(instance, templateId, 0, procedure, parameter);
  }
  EXPECT_TRUE(script.Done()) << script.Remaining() << " steps not reached";
  for (const win16::InputRecord& record : win16::InputLog()) {
    EXPECT_TRUE(record.taken) << win16::Describe(record.action) << " refused: " << record.reason;
  }
  EXPECT_EQ(hostWords[0], 0xAAAA) << "the word before the host's result word";
  EXPECT_EQ(hostWords[2], 0xBBBB) << "the word after the host's result word";
  return result;
}

FARADDR DialogTest::ResultWordAddress() const { return win16::FarAddressOf(hostWordsSelector, &hostWords[1]); }

std::vector<std::string> DialogTest::Commands() const {
  std::vector<std::string> commands;
  for (char c : device->Written()) {
    // Bytes before the first ESC belong to no command and are dropped.
    if (c == ESC) {
      commands.emplace_back();
    } else if (!commands.empty()) {
      commands.back() += c;
    }
  }
  return commands;
}

void DialogTest::ReloadWithoutIdentity() {
  FreeLibrary(instance);
  win16::ModuleImage image = driver::DriverModuleImage();
  // The filter works on a local image, so the image must be registered before LoadLibrary can find
  // the module without these resources.
  std::erase_if(image.resources, [](const win16::ResourceEntry& r) { return r.type == driver::kIdentityResourceType; });
  win16::RegisterModuleImage(std::move(image));
  instance = LoadLibrary("DRIVER");
  ASSERT_GE(instance, HINSTANCE_ERROR);
}

DLGPROC DialogTest::SettingsProcedure() { return &SCANNERSETTINGDLGPROC; }

std::vector<std::string> NamesAfter(const std::vector<std::string>& names, const std::string& first) {
  // The result starts with `first` itself, and is empty when that name does not occur.
  const auto it = std::find(names.begin(), names.end(), first);
  return std::vector<std::string>(it, names.end());
}

void Append(Steps& steps, win16::UserAction action) { steps.emplace_back(std::move(action)); }

std::vector<std::string> DialogHostCalls(const std::vector<std::string>& names, bool withDefDlgProc) {
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (name == "HOSTATOI" || name == "HOSTSTRTOL") continue;
    if (!withDefDlgProc && name == "HOSTDEFDLGPROC") continue;
    kept.push_back(name);
  }
  return kept;
}

}  // namespace fakes
