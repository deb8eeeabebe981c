// Whatever a user types into the edit fields or does with the scroll bars, every scroll group's value
// stays within its range, every text stays NUL-terminated in its buffer, and nothing crashes.
//
// Input: four bytes of range (brightness and contrast limits as a scanner may have reported them),
// then actions of [kind][control][argument...]: Type takes a length byte and that many bytes of text,
// Scroll a code byte and a 16-bit thumb position.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "driver/exports.h"
#include "driver/library.h"
#include "tests/fakes/fake_host.h"
#include "ui/control_descriptor.h"
#include "ui/control_operations.h"
#include "win16/kernel/module.h"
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
};

const DialogControls kMoreDialog{
    1003, &MOREDLGPROC, {841, 831}, {842, 832}, {driver::kBrightnessControl, driver::kContrastControl}};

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
}

INT16 Pick(Input& in, const std::vector<INT16>& ids) { return ids[in.Byte() % ids.size()]; }

std::vector<win16::ScriptInput::Step> StepsFrom(Input& in, const DialogControls& dialog) {
  std::vector<win16::ScriptInput::Step> steps;
  const auto check = [&dialog] { CheckDialog(dialog); };
  while (!in.Empty()) {
    const std::uint8_t kind = in.Byte() % 3;
    if (kind == 0) {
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

    const DialogControls& dialog = kMoreDialog;
    if (in.Byte() & 1) {
      SetRange(driver::Control(driver::kBrightnessControl), in.Word(), in.Word());
      SetRange(driver::Control(driver::kContrastControl), in.Word(), in.Word());
    }
    win16::ScriptInput script(StepsFrom(in, dialog));
    {
      win16::ScopedInputSource input(&script);
      DialogBox(instance, dialog.templateId, 0, dialog.procedure);
    }
    CheckDialog(dialog);
    FreeLibrary(instance);
  }
  win16::ResetPlatform();
  return 0;
}
