/*
 * Runs the settings dialog against a fake host and checks the order of the host calls, the
 * settings at the moment of a scan or prescan, the message boxes and the dialog's result. The host
 * passes the far address of a result word in lParam; the driver clears that word on a cancel or an
 * abort and otherwise leaves it alone. Scripted steps run while the dialog is open, and many of
 * them clear the call log first so that only the calls of the next action are compared.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/settings_dialog_fixture.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/kernel/module.h"
#include "win16/kernel/selector.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace {

using driver::CurrentSettings;
using driver::DefaultSettings;
using driver::kAboutButton;
using driver::kAutoBackgroundCheckBox;
using driver::kInverseCheckBox;
using driver::kMirrorCheckBox;
using driver::kMoreButton;
using driver::kPrescanButton;
using driver::kScanModeCombo;
using driver::ScanSettings;
using fakes::Steps;
using win16::Answer;
using win16::Click;
using win16::Expect;

// Zero adds nothing to the style and only spells out that the box has no icon.
constexpr UINT kNoIcon = 0;

class SettingsDialogTest : public fakes::DialogTest {
 protected:
  // The host calls without its default processing, which also sees every notification.
  std::vector<std::string> HostCallsButDefault() const { return fakes::DialogHostCalls(host->CallNames(), false); }
  // Keeps the HOSTDEFDLGPROC entries, for the checks where their place in the order matters.
  std::vector<std::string> HostCalls() const { return fakes::DialogHostCalls(host->CallNames()); }

  // Lists the messages passed to the host's default processing in the order they arrived, taken
  // from the second argument of each call.
  std::vector<UINT> DefDlgProcMessages() const {
    std::vector<UINT> messages;
    for (const auto& call : host->CallsOf("HOSTDEFDLGPROC")) messages.push_back(static_cast<UINT>(call.args[1]));
    return messages;
  }

  // The dialog logged last, which is a nested one once About or More has been opened. Gives 0 for
  // an empty log, where back() must not be called.
  HWND LastDialog() const { return win16::DialogLog().empty() ? 0 : win16::DialogLog().back().handle; }

  // The fresh module and the host between cases of one table.
  void Fresh() {
    // Module loading reports errors as values below HINSTANCE_ERROR. The logs are cleared after
    // the reload, so calls made while loading do not count for the next case.
    ASSERT_GE(Reload(), HINSTANCE_ERROR);
    host->ClearCalls();
    win16::ClearMessageBoxLog();
    // A marker that differs from the 0 the driver writes, so an untouched word can be told from a
    // cleared one.
    ResultWord() = 0x5555;
  }
};

TEST_F(SettingsDialogTest, StartCreatesThePageWindowThenSetsItsSelectionAndEndsWithTheHost) {
  const INT16 result = RunSettings({Click(IDOK)});
  EXPECT_EQ(result, 1) << "the host's default processing ends the dialog";
  const auto names = HostCalls();
  ASSERT_GE(names.size(), 4u);
  // The driver does its own start first and only then passes WM_INITDIALOG on to the host. Later
  // calls vary with the script, so just the first four are compared.
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"HOSTCREATEPAGE", "HOSTSETRECT", "HOSTUPDATEPAGE", "HOSTDEFDLGPROC"}));
  EXPECT_EQ(host->CallsOf("HOSTDEFDLGPROC")[0].args[1], WM_INITDIALOG);
  EXPECT_EQ(host->CallsOf("HOSTDEFDLGPROC")[0].args[3], static_cast<LPARAM>(ResultWordAddress())) << "lParam unchanged";
  // The host receives the address of the first coordinate inside the live record, not a copy of
  // the rectangle.
  EXPECT_EQ(host->CallsOf("HOSTSETRECT")[0].args[0],
            static_cast<std::int64_t>(driver::FarAddressInSegment(&CurrentSettings().left)));
  EXPECT_EQ(names.back(), "HOSTDEFDLGPROC") << "the host has the last word on every message";
  EXPECT_EQ(DefDlgProcMessages().back(), WM_DESTROY);
  EXPECT_EQ(host->CallsOf("HOSTRELEASEDLG").size(), 1u);
  EXPECT_TRUE(host->CallsOf("HOSTDECORATEDLG").empty());
  EXPECT_EQ(driver::State().settingsDialog.settingsDialogHandle, 0);
  // Closing clears the dialog handle but leaves the page window's handle in the state.
  EXPECT_EQ(driver::State().settingsDialog.pageWindow, host->pageWindowHandle);
}

TEST_F(SettingsDialogTest, PageWindowParamsPointIntoTheCurrentSettings) {
  RunSettings({Click(IDOK)});
  const auto* params = win16::ResolveFar<driver::PageWindowParams>(host->pageWindowParams);
  ASSERT_NE(params, nullptr);
  // The block is read as raw bytes to pin the layout the host relies on, independent of how the
  // struct is declared. The last field is the four-byte address at offset 44, which gives 48
  // bytes.
  BYTE raw[48];
  std::memcpy(raw, params, sizeof raw);
  // Words are stored low byte first: 0x6F followed by 0x08 reads as 0x086F, or 2159. A double word
  // has its low word first in the same way.
  auto word = [&](int offset) { return static_cast<WORD>(raw[offset] | raw[offset + 1] << 8); };
  auto dword = [&](int offset) {
    return static_cast<DWORD>(word(offset) | static_cast<DWORD>(word(offset + 2)) << 16);
  };
  struct Field {
    int offset;
    WORD value;
  };
  for (const Field f : {Field{0, 2159}, Field{2, 0}, Field{4, 3556}, Field{6, 2896}, Field{36, 0}, Field{38, 16},
                        Field{40, 0}, Field{42, 3}}) {
    EXPECT_EQ(word(f.offset), f.value) << "word at " << f.offset;
  }
  EXPECT_EQ(dword(8), 10000u);
  EXPECT_EQ(dword(12), 10000u);
  ScanSettings& s = CurrentSettings();
  struct Address {
    int offset;
    const void* field;
  };
  // These far addresses must lead to the fields of the current record itself, so the host works on
  // the live values.
  for (const Address a : {Address{16, &s.left}, Address{20, &s.resolution}, Address{24, &s.scale},
                          Address{28, &s.bitsPerPixel}, Address{32, &s.pageIndex}}) {
    EXPECT_EQ(win16::ResolveFarAddress(dword(a.offset), 2), a.field) << "far address at " << a.offset;
  }
  // Eight bytes cover the four two-byte coordinates, so one address serves the whole rectangle.
  EXPECT_NE(win16::ResolveFarAddress(dword(16), 8), nullptr) << "top, right and bottom follow left";

  // An entry takes 14 bytes: ten for the name, then two for the width and two for the height.
  const BYTE* table = static_cast<const BYTE*>(win16::ResolveFarAddress(dword(44), 3 * 14));
  ASSERT_NE(table, nullptr);
  struct Page {
    const char* name;
    WORD width;
    WORD height;
  };
  const Page pages[] = {{"A4", 2100, 2960}, {"Executive", 1840, 2660}, {"Letter", 2100, 2790}};
  for (int i = 0; i < 3; ++i) {
    const BYTE* entry = table + 14 * i;
    // One byte longer than the name field and zeroed, so the copy is terminated even if a name
    // fills all ten bytes.
    char name[11] = {};
    std::memcpy(name, entry, 10);
    EXPECT_STREQ(name, pages[i].name);
    EXPECT_EQ(entry[10] | entry[11] << 8, pages[i].width) << pages[i].name;
    EXPECT_EQ(entry[12] | entry[13] << 8, pages[i].height) << pages[i].name;
  }
}

TEST_F(SettingsDialogTest, ScanRunsOnCompleteSettingsAndReportsTheHostsResult) {
  struct Case {
    INT16 result;
    const char* message;  // nullptr: none
    WORD wordAfter;
  };
  // Results 0 and 4 stay silent, 1 to 3 show a message, and only the abort, 2, clears the host's
  // word.
  const Case cases[] = {
      {0, nullptr, 0x5555},    {1, "Scan Stopped.", 0x5555},
      {2, "Scan Aborted.", 0}, {3, "Not enough memory to create image.", 0x5555},
      {4, nullptr, 0x5555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("result " + std::to_string(c.result));
    Fresh();
    ScanSettings atScan{};
    // Copies the settings from inside the scan call, which shows what was in place by then and not
    // merely after the dialog closed.
    host->onScan = [&](HWND, FARADDR resultWord) {
      atScan = CurrentSettings();
      EXPECT_EQ(resultWord, ResultWordAddress());
      return c.result;
    };
    // The user draws a selection in the page window before pressing Scan.
    Steps steps{Expect([&] {
                  // Runs after the start, so the calls compared below begin with the Scan button,
                  // and the new selection replaces the one set at the start.
                  host->ClearCalls();
                  host->pageSelection = {100, 200, 1100, 2200};
                }),
                Click(IDOK)};
    // A message box waits for an answer, so the script needs this extra step only in the cases
    // that show one.
    if (c.message) fakes::Append(steps, Answer(IDOK));
    // Pressing Scan closes the dialog with 1 whatever the scan reported, even after an abort or a
    // lack of memory.
    EXPECT_EQ(RunSettings(steps), 1);

    // The first HOSTDEFDLGPROC is the button's WM_COMMAND, passed on after the scan has finished.
    // The second is WM_DESTROY, which follows the release of the dialog.
    EXPECT_EQ(HostCalls(), (std::vector<std::string>{"HOSTUPDATEPAGE", "HOSTGETRECT", "HOSTRECTTOPIXELS", "HOSTSCAN",
                                                     "HOSTDEFDLGPROC", "HOSTRELEASEDLG", "HOSTDEFDLGPROC"}));
    EXPECT_EQ(DefDlgProcMessages(), (std::vector<UINT>{WM_COMMAND, WM_DESTROY}));
    EXPECT_EQ(host->CallsOf("HOSTRECTTOPIXELS")[0].args, (std::vector<std::int64_t>{100, 200, 1100, 2200}))
        << "converted from the selection just taken";
    EXPECT_EQ(atScan.left, 100);
    EXPECT_EQ(atScan.bottom, 2200) << "the selection is taken before the scan";
    // What was scanned with is also what gets saved, including the selection just taken.
    EXPECT_EQ(driver::SavedSettings(), atScan);
    EXPECT_EQ(ResultWord(), c.wordAfter);
    EXPECT_EQ(driver::State().settingsDialog.settingsDialogHandle, 0);
    const auto& boxes = win16::MessageBoxLog();
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].caption, "DODE DOZ300u Scanner Driver");
      EXPECT_EQ(boxes[0].style, MB_OK | kNoIcon);
      EXPECT_EQ(boxes[0].owner, LastDialog());
    }
  }
}

TEST_F(SettingsDialogTest, PrescanRunsAtFiftyDpiLineArtOnTheDefaultPageAndPutsTheSettingsBack) {
  struct Case {
    INT16 result;
    const char* message;
    WORD wordAfter;
  };
  const Case cases[] = {
      {0, nullptr, 0x5555},
      {1, "Prescan Stopped.", 0x5555},
      {2, "Prescan Aborted.", 0},
      {3, "Not enough memory to create page window.", 0x5555},
  };
  // These values stand apart from what the prescan uses, so a field that was not put back would
  // show up in the comparison.
  ScanSettings users = DefaultSettings;
  users.pageIndex = 2;
  users.mode = 5;
  users.bitsPerPixel = 8;
  users.scale = 150;
  users.resolution = 200;
  users.brightness = 20;
  users.contrast = -10;
  users.inverse = 1;
  users.mirror = 1;
  users.left = 100;
  users.top = 50;
  users.right = 1000;
  users.bottom = 1500;
  // The prescan uses the plain defaults with only the resolution changed to 50. The user's page,
  // mode, scale, selection and options must not reach it.
  ScanSettings expectedAtPrescan = DefaultSettings;
  expectedAtPrescan.resolution = 50;

  for (const Case& c : cases) {
    SCOPED_TRACE("result " + std::to_string(c.result));
    Fresh();
    CurrentSettings() = users;
    ScanSettings atPrescan{};
    host->onPrescan = [&](HWND) {
      atPrescan = CurrentSettings();
      return c.result;
    };
    Steps steps{Expect([&] { host->ClearCalls(); }), Click(kPrescanButton)};
    if (c.message) fakes::Append(steps, Answer(IDOK));
    // Runs once the prescan and its message are over but with the dialog still open, so the
    // settings must be back before the user can go on.
    steps.push_back(Expect([&] {
      EXPECT_EQ(CurrentSettings(), users);
      EXPECT_NE(driver::State().settingsDialog.settingsDialogHandle, 0) << "a prescan keeps the dialog bound";
    }));
    // Unlike a scan, a prescan does not close the dialog, so the script has to.
    fakes::Append(steps, Click(IDCANCEL));
    RunSettings(steps);

    EXPECT_EQ(atPrescan, expectedAtPrescan);
    const auto names = HostCallsButDefault();
    ASSERT_GE(names.size(), 3u);
    // The page is updated after the prescan. The calls that follow belong to the closing and are
    // not compared here.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"HOSTGETRECT", "HOSTPRESCAN", "HOSTUPDATEPAGE"}));
    EXPECT_EQ(ResultWord(), 0) << "and Cancel cleared it at the end";
    const auto& boxes = win16::MessageBoxLog();
    ASSERT_EQ(boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(boxes[0].text, c.message);
      EXPECT_EQ(boxes[0].caption, "DODE DOZ300u Scanner Driver");
      EXPECT_EQ(boxes[0].style, MB_OK | kNoIcon);
    }
  }
}

TEST_F(SettingsDialogTest, PrescanAbortClearsTheResultWordBeforeItsMessage) {
  host->prescanResult = 2;
  // The check sits between the button and the answer, so it runs while the message box is still
  // open and the word must already be 0.
  RunSettings({Click(kPrescanButton), Expect([&] { EXPECT_EQ(ResultWord(), 0); }), Answer(IDOK), Click(IDOK)});
}

TEST_F(SettingsDialogTest, CancelClearsTheResultWordOnlyWhereItsAddressResolves) {
  struct Case {
    const char* name;
    FARADDR address;
    WORD wordAfter;
  };
  // Before writing, the whole two-byte word has to lie inside the block: at offset 1 its second
  // byte would fall past the end. Adding 8 gives the next selector, because the low three bits of
  // a selector are not part of its index.
  const Case cases[] = {
      {"the host's word", ResultWordAddress(), 0},
      {"an address straddling the end of the host's block", MAKELP(hostWordsSelector, 1), 0x5555},
      {"a null address", 0, 0x5555},
      {"an unknown selector", MAKELP(static_cast<WORD>(hostWordsSelector + 8), 0), 0x5555},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // Uses Run directly to pass an lParam of its own. The dialog still closes with 0 when the word
    // cannot be written.
    EXPECT_EQ(Run(driver::kSettingsDialogId, SettingsProcedure(), static_cast<LPARAM>(c.address), {Click(IDCANCEL)}),
              0);
    EXPECT_EQ(ResultWord(), c.wordAfter);
    EXPECT_EQ(driver::State().settingsDialog.settingsDialogHandle, 0);
  }
}

TEST_F(SettingsDialogTest, EnterOnAFocusedButtonPressesThatButton) {
  struct Case {
    const char* name;
    INT16 focus;
    INT16 result;
    std::size_t scans;
  };
  // Enter goes to the button that has the focus. A check box does not take it, so the default
  // button, Scan, is pressed and exactly one scan runs.
  const Case cases[] = {
      {"Cancel focused cancels", IDCANCEL, 0, 0},
      {"Scan focused scans", IDOK, 1, 1},
      {"a focused check box leaves it to the default Scan", kMirrorCheckBox, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    EXPECT_EQ(RunSettings({win16::Focus(c.focus), win16::Enter()}), c.result);
    EXPECT_EQ(host->CallsOf("HOSTSCAN").size(), c.scans);
  }
}

TEST_F(SettingsDialogTest, WithoutTheDeviceTheStartWarnsFinishesAndCloses) {
  win16::MapDeviceToNothing("_DIRUV");
  // Neither the filled record nor the range below is usable, so the correct values found
  // afterwards prove that the start went through its remaining steps despite the missing device.
  std::memset(&CurrentSettings(), 0x11, sizeof(ScanSettings));
  driver::State().settingsDialog.scaleRange = {7, 7};
  const INT16 result = RunSettings({Answer(IDOK)});

  // The dialog closes itself with 0 after the warning and is never shown. The only step in the
  // script answers the box.
  EXPECT_EQ(result, 0);
  ASSERT_FALSE(win16::DialogLog().empty());
  EXPECT_FALSE(win16::DialogLog().back().shown);
  const auto& boxes = win16::MessageBoxLog();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "DIRUV.SYS is not present!");
  EXPECT_EQ(boxes[0].caption, "DODE DOZ300u");
  EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONEXCLAMATION);
  EXPECT_EQ(boxes[0].owner, LastDialog());
  const auto names = HostCalls();
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
            (std::vector<std::string>{"HOSTCREATEPAGE", "HOSTSETRECT", "HOSTUPDATEPAGE", "HOSTDEFDLGPROC"}));
  EXPECT_EQ(DefDlgProcMessages()[0], WM_INITDIALOG);
  EXPECT_EQ(CurrentSettings(), DefaultSettings) << "validated on the way";
  EXPECT_EQ(driver::State().settingsDialog.scaleRange.lower, 2);
  EXPECT_EQ(driver::State().settingsDialog.scaleRange.upper, 1620);
  EXPECT_EQ(driver::State().settingsDialog.settingsDialogHandle, 0);
  // Closing this way leaves the host's word alone, although the result is 0 as it is after Cancel.
  EXPECT_EQ(ResultWord(), 0x5555);
}

TEST_F(SettingsDialogTest, WithoutTheIdentityTheDialogClosesBeforeTheHostSeesIt) {
  ReloadWithoutIdentity();
  host->ClearCalls();
  // The script is empty because the dialog ends during its own start, without a message and before
  // it creates the page window.
  EXPECT_EQ(RunSettings({}), 0);
  EXPECT_TRUE(host->CallsOf("HOSTCREATEPAGE").empty());
  // Other messages, such as those of the closing, may still reach the host's default processing;
  // only the start must not.
  for (UINT message : DefDlgProcMessages()) EXPECT_NE(message, WM_INITDIALOG);
  EXPECT_TRUE(device->calls.empty()) << "the scanner is not touched";
  EXPECT_EQ(driver::State().settingsDialog.settingsDialogHandle, 0);
  EXPECT_FALSE(win16::DialogLog().back().shown);
}

TEST_F(SettingsDialogTest, TheModeDecidesDepthAndWhetherAutoBackgroundIsOffered) {
  struct Case {
    INT16 item;
    INT16 mode;
    INT16 bitsPerPixel;
    bool autoBackground;
  };
  // Item 5 alone gives 8 bits per pixel, and item 0 alone offers auto background. The dialog opens
  // in mode 0, so picking 5 first makes the later pick of 0 a real change.
  const Case cases[] = {{5, 5, 8, false}, {0, 0, 1, true},  {1, 1, 1, false},
                        {2, 2, 1, false}, {3, 3, 1, false}, {4, 4, 1, false}};
  Steps steps;
  for (const Case& c : cases) {
    fakes::Append(steps, win16::Pick(kScanModeCombo, c.item));
    // The steps run after this loop has ended, so each check keeps its own copy of the row.
    steps.push_back(Expect([c] {
      SCOPED_TRACE("item " + std::to_string(c.item));
      EXPECT_EQ(CurrentSettings().mode, c.mode);
      EXPECT_EQ(CurrentSettings().bitsPerPixel, c.bitsPerPixel);
      EXPECT_EQ(fakes::Enabled(kAutoBackgroundCheckBox), c.autoBackground);
    }));
  }
  fakes::Append(steps, Click(IDCANCEL));
  RunSettings(steps);
}

TEST_F(SettingsDialogTest, EachCheckBoxChangesItsOwnOptionOnly) {
  RunSettings({
      Click(kMirrorCheckBox),
      Expect([] {
        EXPECT_EQ(CurrentSettings().mirror, 1);
        EXPECT_EQ(CurrentSettings().inverse, 0);
        EXPECT_EQ(IsDlgButtonChecked(fakes::Dialog(), kMirrorCheckBox), 1u);
      }),
      Click(kInverseCheckBox),
      Expect([] {
        EXPECT_EQ(CurrentSettings().mirror, 1);
        EXPECT_EQ(CurrentSettings().inverse, 1);
      }),
      Click(kMirrorCheckBox),
      Expect([] {
        // The second click switches mirror off again and leaves inverse as it was.
        EXPECT_EQ(CurrentSettings().mirror, 0);
        EXPECT_EQ(CurrentSettings().inverse, 1);
        EXPECT_EQ(CurrentSettings().mode, 0) << "the mode table applies again, with the same outcome";
        EXPECT_TRUE(fakes::Enabled(kAutoBackgroundCheckBox));
      }),
      Click(kAutoBackgroundCheckBox),
      Expect([] { EXPECT_EQ(CurrentSettings().autoBackground, 1); }),
      Click(IDCANCEL),
  });
}

TEST_F(SettingsDialogTest, OptionsFromTheSettingsAreCheckedAtTheStart) {
  // Starting from the defaults gives a valid record. An invalid one would be replaced at the
  // start, and the options set here would be lost.
  CurrentSettings() = DefaultSettings;
  CurrentSettings().mode = 5;
  CurrentSettings().inverse = 1;
  CurrentSettings().mirror = 1;
  RunSettings({Expect([] {
                 EXPECT_EQ(IsDlgButtonChecked(fakes::Dialog(), kAutoBackgroundCheckBox), 0u);
                 EXPECT_EQ(IsDlgButtonChecked(fakes::Dialog(), kInverseCheckBox), 1u);
                 EXPECT_EQ(IsDlgButtonChecked(fakes::Dialog(), kMirrorCheckBox), 1u);
                 EXPECT_FALSE(fakes::Enabled(kAutoBackgroundCheckBox)) << "only line art offers auto background";
                 EXPECT_EQ(SendDlgItemMessage(fakes::Dialog(), kScanModeCombo, CB_GETCURSEL, 0, LPARAM{0}), 5);
               }),
               Click(IDCANCEL)});
}

TEST_F(SettingsDialogTest, AboutAndMoreOpenOverTheDialogAndUpdateThePageAfterwards) {
  RunSettings({
      Click(kAboutButton),
      Expect([&] {
        EXPECT_EQ(win16::DialogLog().back().templateId, driver::kAboutDialogId);
        // Cleared once the nested dialog is open, so the next check sees only what closing it
        // causes.
        host->ClearCalls();
      }),
      Click(IDOK),
      Expect([&] {
        // The nested dialog is released first, and only then does the settings dialog update the
        // page.
        EXPECT_EQ(HostCallsButDefault(), (std::vector<std::string>{"HOSTRELEASEDLG", "HOSTUPDATEPAGE"}));
      }),
      Click(kMoreButton),
      Expect([&] {
        EXPECT_EQ(win16::DialogLog().back().templateId, driver::kMoreDialogId);
        host->ClearCalls();
      }),
      Click(IDCANCEL),
      Expect([&] {
        const auto names = HostCalls();
        ASSERT_GE(names.size(), 2u);
        // The page is updated even after More was cancelled, before the button's own command goes
        // on to the host.
        EXPECT_EQ(names[names.size() - 2], "HOSTUPDATEPAGE");
        EXPECT_EQ(names.back(), "HOSTDEFDLGPROC");
      }),
      Click(IDCANCEL),
  });
}

TEST_F(SettingsDialogTest, ADialogWiderThanTheScreenMovesToItsLeftEdgeAndTakesItsWidth) {
  RECT wide{};
  RunSettings({Expect([&] { GetWindowRect(fakes::Dialog(), &wide); }), Click(IDCANCEL)});
  EXPECT_TRUE(host->CallsOf("HOSTFITWINDOW").empty()) << "the default screen holds the dialog";

  host->ClearCalls();
  // The first run has measured the dialog on the default screen. This one is narrower than the
  // dialog, which must then shrink to 400 and start at 0.
  win16::SetScreenSize(400, 480);
  RECT narrow{};
  RunSettings({Expect([&] { GetWindowRect(fakes::Dialog(), &narrow); }), Click(IDCANCEL)});
  EXPECT_EQ(narrow.left, 0);
  EXPECT_EQ(narrow.right - narrow.left, 400);
  // Only the horizontal placement changes; top and height stay as measured before.
  EXPECT_EQ(narrow.top, wide.top);
  EXPECT_EQ(narrow.bottom - narrow.top, wide.bottom - wide.top);
  ASSERT_EQ(host->CallsOf("HOSTFITWINDOW").size(), 1u);
  EXPECT_EQ(host->CallNames().front(), "HOSTFITWINDOW") << "fitted before anything else";
}

TEST_F(SettingsDialogTest, TheCaptionIsTheDriversTitle) {
  RunSettings({Expect([] {
                 char caption[80];
                 // The size passed includes the terminating zero, so at most 79 characters are
                 // copied.
                 GetWindowText(fakes::Dialog(), caption, sizeof caption);
                 EXPECT_STREQ(caption, "DODE DOZ300u Scanner Driver");
               }),
               Click(IDCANCEL)});
}

}  // namespace
