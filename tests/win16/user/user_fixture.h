// A small module with dialog templates of its own and a dialog procedure that records every message,
// for the tests of the window manager, the dialogs and the input actions.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "win16/messages.h"
#include "win16/types.h"
#include "win16/user/input.h"

namespace usertest {

// Template ids of the test module.
constexpr WORD kFullDialog = 100;    // every kind of control, with a default push button and a system menu
constexpr WORD kPlainDialog = 101;   // one push button and an OK button, no default button, no system menu
constexpr WORD kBrokenDialog = 102;  // cut short in its second control

// Control ids of kFullDialog.
constexpr INT16 kFirstEdit = 10;
constexpr INT16 kSecondEdit = 11;
constexpr INT16 kGoButton = 20;
constexpr INT16 kPlainCheck = 21;
constexpr INT16 kAutoCheck = 22;
constexpr INT16 kComboId = 30;
constexpr INT16 kHorizontalBar = 40;
constexpr INT16 kVerticalBar = 41;
constexpr INT16 kLabel = 50;
constexpr INT16 kGroup = 51;
constexpr INT16 kDisabledButton = 60;
constexpr INT16 kDefaultButton = 23;
// Controls of kPlainDialog.
constexpr INT16 kPlainButton = 5;

struct Message {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Message&) const = default;
};
std::string Describe(const Message& m);
// The message with handles shown as the ids of the dialog's controls ("#20"), for tables of cases:
// "COMMAND 20 #20 CLICKED", "HSCROLL 5 33 #40". Call it while the dialog exists.
std::string Render(const Message& m);
void PrintTo(const Message& m, std::ostream* out);

class UserTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs a dialog of the test module under the script and returns what DialogBoxParam returned.
  INT16 Run(win16::ScriptInput& script, WORD templateId = kFullDialog, HWND owner = 0, LPARAM parameter = 0);
  // A script step that notes how many messages arrived so far; SinceMark gives those after it.
  win16::Expectation Mark();
  std::vector<Message> SinceMark() const;

  static BOOL Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance = 0;
  std::vector<Message> messages;
  // Runs for every message after it was recorded; its result is the procedure's result.
  std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> handler;

 private:
  std::vector<std::vector<BYTE>> templates_;
  std::size_t mark_ = 0;
};

}  // namespace usertest
