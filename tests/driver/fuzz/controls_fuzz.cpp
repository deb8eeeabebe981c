// Whatever a user types into the edit fields or does with the scroll bars, check boxes and the mode
// list, every scroll group's value stays within its range, every text stays NUL-terminated in its
// buffer, and nothing crashes. The settings dialog takes typed values when a field loses the focus
// and corrects them; the brightness and contrast dialog takes only its scroll bars.
//
// Input: a byte whose low bit picks the dialog (0: brightness and contrast, 1: settings) and whose
// next bit asks for ranges; for brightness and contrast with ranges, eight bytes of limits as a
// scanner may have reported them; then actions of [kind][control][argument...]: Type takes a
// length byte and that many bytes of text, Scroll a code byte and a 16-bit thumb position, Pick an
// index byte.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/devices/emulator_device.h"
#include "driver/abi.h"
#include "driver/library.h"
#include "driver/ui/control_descriptor.h"
#include "driver/ui/control_operations.h"
#include "tests/fakes/fake_host.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/platform.h"
#include "win16/user/input.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return Empty() ? 0 : data_[at_++]; }
  INT16 Word() { return static_cast<INT16>(Byte() | (Byte() << 8)); }
  std::string Text(std::size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return text;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

struct DialogControls {
  WORD templateId;
  DLGPROC procedure;
  std::vector<INT16> edits;
  std::vector<INT16> bars;
  std::vector<driver::ControlIndex> groups;
  std::vector<INT16> checkBoxes;
  INT16 combo = 0;  // 0 when the dialog has none
};

const DialogControls kMoreDialog{driver::kMoreDialogId,
                                 &MOREDLGPROC,
                                 {driver::kBrightnessEdit, driver::kContrastEdit},
                                 {driver::kBrightnessBar, driver::kContrastBar},
                                 {driver::kBrightnessControl, driver::kContrastControl},
                                 {},
                                 0};
const DialogControls kSettingsDialog{
    driver::kSettingsDialogId,
    &SCANNERSETTINGDLGPROC,
    {driver::kScaleEdit, driver::kResolutionEdit},
    {driver::kScaleBar, driver::kResolutionBar},
    {driver::kScaleControl, driver::kResolutionControl},
    {driver::kAutoBackgroundCheckBox, driver::kInverseCheckBox, driver::kMirrorCheckBox},
    driver::kScanModeCombo};

[[noreturn]] void Fail() { __builtin_trap(); }

void CheckText(const char* text, std::size_t size) {
  if (std::memchr(text, '\0', size) == nullptr) Fail();
}

void CheckGroup(const driver::ControlDescriptor& d) {
  // A scroll group without a value table: the value is the position and always within the range.
  if (d.minimum <= d.maximum && (d.value < d.minimum || d.value > d.maximum)) Fail();
  CheckText(d.valueFormat, sizeof d.valueFormat);
  CheckText(d.labelFormat, sizeof d.labelFormat);
}

void CheckDialog(const DialogControls& dialog) {
  for (driver::ControlIndex index : dialog.groups) CheckGroup(driver::Control(index));
  const HWND window = win16::ActiveModalWindow();
  if (window == 0) return;
  for (INT16 id : dialog.edits) {
    char text[300];
    std::memset(text, 0x5A, sizeof text);
    GetDlgItemText(window, id, text, sizeof text);
    CheckText(text, sizeof text);
  }
  if (dialog.templateId == kSettingsDialog.templateId) {
    // The correction notice says one thing or nothing.
    char notice[300];
    GetDlgItemText(window, driver::kCorrectionNoticeText, notice, sizeof notice);
    if (notice[0] != '\0' && std::strcmp(notice, driver::kCorrectionNotice) != 0) Fail();
    const driver::ControlDescriptor& mode = driver::Control(driver::kModeControl);
    if (mode.value < mode.minimum || mode.value > mode.maximum) Fail();
  }
}

INT16 Pick(Input& in, const std::vector<INT16>& ids) { return ids[in.Byte() % ids.size()]; }

std::vector<win16::ScriptInput::Step> StepsFrom(Input& in, const DialogControls& dialog) {
  std::vector<win16::ScriptInput::Step> steps;
  const auto check = [&dialog] { CheckDialog(dialog); };
  const std::uint8_t kinds = dialog.combo != 0 ? 5 : 3;
  while (!in.Empty()) {
    const std::uint8_t kind = in.Byte() % kinds;
    if (kind == 3) {
      steps.push_back(win16::Click(Pick(in, dialog.checkBoxes)));
    } else if (kind == 4) {
      steps.push_back(win16::Pick(dialog.combo, static_cast<INT16>(in.Byte() % 6)));
    } else if (kind == 0) {
      const INT16 id = Pick(in, dialog.edits);
      steps.push_back(win16::Type(id, in.Text(in.Byte())));
    } else if (kind == 1) {
      std::vector<INT16> all = dialog.edits;
      all.insert(all.end(), dialog.bars.begin(), dialog.bars.end());
      steps.push_back(win16::Focus(Pick(in, all)));
    } else {
      const INT16 id = Pick(in, dialog.bars);
      const WORD code = in.Byte() % 10;
      steps.push_back(win16::Scroll(id, code, in.Word()));
    }
    steps.push_back(win16::Expect(check));
  }
  steps.push_back(win16::Click(IDOK));
  return steps;
}

// Ranges as a scanner may report them: any 16-bit pair, the lower one first.
void SetRange(driver::ControlDescriptor& d, INT16 a, INT16 b) {
  d.minimum = std::min(a, b);
  d.maximum = std::max(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  win16::ResetPlatform();
  {
    fakes::FakeHost host;
    driver::RegisterDriverModule();
    const HINSTANCE instance = LoadLibrary(driver::kModuleName);
    if (instance < HINSTANCE_ERROR) Fail();

    const std::uint8_t choice = in.Byte();
    const DialogControls& dialog = (choice & 1) ? kSettingsDialog : kMoreDialog;
    // The settings dialog takes its ranges from the scanner; the other one from what it left.
    auto scanner = app::EmulatorDevice::MapAs("_DIRUV");
    host.onDefDlgProc = [](HWND window, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
      if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(window, wParam == IDOK ? 1 : 0);
      return 0;
    };
    if (&dialog == &kMoreDialog && (choice & 2)) {
      SetRange(driver::Control(driver::kBrightnessControl), in.Word(), in.Word());
      SetRange(driver::Control(driver::kContrastControl), in.Word(), in.Word());
    }
    WORD resultWord = 0;
    const WORD selector = win16::RegisterSegment(&resultWord, sizeof resultWord);
    win16::ScriptInput script(StepsFrom(in, dialog));
    {
      win16::ScopedInputSource input(&script);
      // OK of the settings dialog is its Scan button: the recording host answers it without a scan.
      DialogBoxParam(instance, dialog.templateId, 0, dialog.procedure,
                     static_cast<LPARAM>(win16::FarAddressOf(selector, &resultWord)));
    }
    CheckDialog(dialog);
    FreeLibrary(instance);
  }
  win16::ResetPlatform();
  return 0;
}
