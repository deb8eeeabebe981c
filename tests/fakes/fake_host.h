// A recording stand-in for the host's two libraries, TOVRASCA and TOVRALIB, shared by every test
// that loads DRIVER. Each call is logged with its arguments; results come from the fields below or
// from the hooks, which a test sets to script the host.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "win16/types.h"

namespace fakes {

struct HostCall {
  std::string name;
  std::vector<std::int64_t> args;  // numbers and handles, in argument order
  std::vector<std::string> texts;  // text arguments, in argument order
};

class FakeHost {
 public:
  // Registers both host modules; only one FakeHost exists at a time.
  FakeHost();
  ~FakeHost();
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  static FakeHost& Current();

  std::vector<std::string> CallNames() const;
  // The calls with this name, in order.
  std::vector<HostCall> CallsOf(const std::string& name) const;
  void ClearCalls() { calls.clear(); }

  std::vector<HostCall> calls;

  // Scripted results.
  INT16 initDriverResult = 0;
  INT16 scanResult = 0;
  INT16 prescanResult = 0;
  HWND pageWindowHandle = 0x0777;

  // The page window's selection in tenths of a millimetre: left, top, right, bottom.
  std::array<INT16, 4> pageSelection{0, 0, 2159, 3556};
  // The far address of PageWindowParams from the last HOSTCREATEPAGE, 0 before any.
  FARADDR pageWindowParams = 0;
  // Used for pixel conversion when no page window was created.
  INT16 resolutionForPixels = 100;
  INT16 scaleForPixels = 100;

  std::map<std::string, std::string> storedSetups;

  // Hooks that replace the default behaviour when set.
  std::function<INT16(HWND, FARADDR)> onScan;
  std::function<INT16(HWND)> onPrescan;
  std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)> onDefDlgProc;
  std::function<LONG(LONG, INT16, INT16)> onBytesPerLine;
  std::function<void(INT16*, const INT16*)> onRectToPixels;

  // The module names under which the fake registers itself; a test may drop one ordinal to see a
  // load fail.
  void RegisterWithout(const char* module, WORD ordinal);
};

}  // namespace fakes
