#include "tests/driver/fuzz/device_session.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "driver/settings/setup_record.h"
#include "tests/fakes/fake_host.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace devicefuzz {
namespace {

// `size` bytes that end right before a page nobody may touch: a write past the end faults at once,
// with or without the address sanitizer.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t size) : size_(size) {
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = (size + page - 1) / page;
    mapped_ = (pages + 1) * page;
    void* base = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    base_ = static_cast<BYTE*>(base);
    if (::mprotect(base_ + pages * page, page, PROT_NONE) != 0) std::abort();
    data_ = base_ + pages * page - size;
  }
  ~GuardedBuffer() { ::munmap(base_, mapped_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  BYTE* data() { return data_; }
  std::size_t size() const { return size_; }

 private:
  BYTE* base_ = nullptr;
  BYTE* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;
};

INT16 RunDialog(HINSTANCE instance, WORD templateId, DLGPROC procedure, LPARAM parameter,
                std::vector<win16::ScriptInput::Step> steps) {
  win16::ScriptInput script(std::move(steps));
  win16::ScopedInputSource input(&script);
  return DialogBoxParam(instance, templateId, 0, procedure, parameter);
}

void OpenAndCancelSettingsDialog(HINSTANCE instance) {
  WORD resultWord = 0;
  const WORD selector = win16::RegisterSegment(&resultWord, sizeof resultWord);
  RunDialog(instance, driver::kSettingsDialogId, &SCANNERSETTINGDLGPROC,
            static_cast<LPARAM>(win16::FarAddressOf(selector, &resultWord)), {win16::Click(IDCANCEL)});
  win16::UnregisterSegment(selector);
}

void Scan(INT16 mode, SessionResult& result) {
  // 1 x 0.5 inch at 100 dpi: lines short enough for many runs a second, long enough to widen. Set
  // here, since the settings dialog hands the host its own selection when it closes.
  fakes::FakeHost& host = fakes::FakeHost::Current();
  host.pageSelection = {0, 0, 254, 127};
  host.resolutionForPixels = 100;
  driver::ScanSettings& settings = driver::CurrentSettings();
  settings = driver::DefaultSettings;
  settings.mode = mode;
  driver::ScanImageDescriptor info{};
  result.start = SCANNERSTART(0, &info);
  if (result.start == 1 && info.height > 0 && info.bytesPerLine > 0) {
    GuardedBuffer buffer(static_cast<std::size_t>(info.bytesPerLine) * static_cast<std::size_t>(info.height));
    result.bufferBytes = buffer.size();
    // In slices of a few lines, as a host's scan loop reads.
    for (LONG line = 0; line < info.height;) {
      const INT16 lines = static_cast<INT16>(std::min<LONG>(5, info.height - line));
      if (SCANNERREAD(buffer.data() + static_cast<std::size_t>(line) * info.bytesPerLine, lines) != lines) break;
      line += lines;
      result.linesRead = line;
    }
  }
  SCANNEREXIT();
}

void ShowHardwareInformation(HINSTANCE instance) {
  driver::SetupRequest request{};  // no model name: the dialog is shown
  const WORD selector = win16::RegisterSegment(&request, sizeof request);
  RunDialog(instance, driver::kHardwareInfoDialogId, &SCANNERSETUPDLGPROC,
            static_cast<LPARAM>(win16::FarAddressOf(selector, &request)),
            {win16::Click(driver::kClearErrorButton), win16::Click(IDOK)});
  win16::UnregisterSegment(selector);
}

}  // namespace

SessionResult RunSession(HINSTANCE instance, INT16 mode) {
  fakes::FakeHost::Current().onDefDlgProc = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> LRESULT {
    if (message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL)) EndDialog(dialog, wParam == IDOK ? 1 : 0);
    return 0;
  };
  SessionResult result;
  OpenAndCancelSettingsDialog(instance);
  Scan(mode, result);
  ShowHardwareInformation(instance);
  return result;
}

}  // namespace devicefuzz
