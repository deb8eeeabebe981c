// The four dialog templates of DRIVER, read back from the module and compared with the layout the
// dialogs are written against.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/resources/resource_ids.h"
#include "tests/driver/resources/resource_bytes.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/messages.h"
#include "win16/user/dialog_template.h"
#include "win16/user/input.h"
#include "win16/user/user.h"
#include "win16/user/window_manager.h"

namespace {

using resourcetest::ResourceBytes;

// One row describes one control, and its place in the list is compared as well as its values. A
// null text means that the text is not compared, while "" demands an empty one. The id is an int
// so that 0xFFFF stays 65535 and several rows may carry it.
struct ExpectedControl {
  int id;
  const char* className;
  const char* text;
  int x, y, cx, cy;
  DWORD style;
};

// The controls must be listed in the order in which the template stores its items, because the
// comparison pairs them by index.
struct ExpectedDialog {
  WORD templateId;
  const char* caption;
  int x, y, cx, cy;
  DWORD style;
  std::vector<ExpectedControl> controls;
};

// The table is built once, on the first call, and shared by the tests that walk it. Dialog style
// 0x80C80040 is popup, caption and system menu plus the 0x40 bit, which says that a point size and
// face name follow the caption; 0x80C800C0 adds the modal frame. A control style such as
// 0x50020007 reads as child, visible and group start, with 7 in the low bits for a group box.
// Inserting a row shifts the fixed positions 2, 8 and 25 that other tests use.
const std::vector<ExpectedDialog>& Expected() {
  static const std::vector<ExpectedDialog> dialogs = {
      {1000,
       "DODE DOZ300U Scanner Driver",
       16,
       22,
       360,
       243,
       0x80C80040,
       {
           {1001, "Button", "Parameters", 4, 4, 106, 50, 0x50020007},
           {1002, "ComboBox", "Parameter Combo", 8, 16, 96, 56, 0x50200003},
           {1003, "Button", "Sa&ve", 8, 33, 48, 16, 0x50010000},
           {1004, "Button", "&Remove", 56, 33, 48, 16, 0x50010000},
           {1011, "Button", "&About...", 124, 7, 72, 16, 0x50030000},
           {1013, "Button", "&More...", 124, 38, 72, 16, 0x50010000},
           {901, "Static", "Scan Mo&de", 4, 66, 95, 8, 0x50020000},
           {902, "ComboBox", "ScanModeCombo", 3, 75, 96, 56, 0x50210203},
           {0xFFFF, "Static", "Page se&ttings", 104, 66, 95, 8, 0x50020000},
           {1051, "ComboBox", "HalftoneCombo", 103, 75, 96, 56, 0x50210203},
           {811, "Static", "Scale/&Zoom (%d..%d)", 4, 106, 86, 9, 0x50020000},
           {812, "Edit", "%d", 93, 105, 21, 11, 0x50810000},
           {813, "ScrollBar", "ResolutionScroll", 4, 116, 111, 9, 0x50010000},
           {801, "Static", "Reso&lution (%d..%d)", 5, 138, 86, 9, 0x50020000},
           {802, "Edit", "%d", 93, 137, 21, 11, 0x50810000},
           {803, "ScrollBar", "ContrastScroll", 4, 148, 111, 9, 0x50010000},
           {820, "Button", "Auto &Background", 122, 116, 80, 12, 0x50030002},
           {821, "Button", "&Inverse Image", 122, 132, 80, 12, 0x50010002},
           {822, "Button", "Mirr&or Image", 122, 148, 80, 12, 0x50010002},
           {1042, "Static", "Image Size (byte) and zoomed unit", 3, 172, 196, 8, 0x50020000},
           {1043, "Static", "", 4, 182, 196, 8, 0x50000000},
           {1044, "Static", "", 4, 192, 196, 8, 0x50000000},
           {1021, "Button", "&Prescan", 70, 213, 64, 16, 0x50030000},
           {1, "Button", "&Scan", 6, 213, 64, 16, 0x50010001},
           {2, "Button", "Cancel", 134, 213, 64, 16, 0x50010000},
           {0xFFFF, "Static", "ScanSeparator", 204, 0, 2, 243, 0x50000004},
           {1031, "Static", "ScanFrame", 207, 0, 153, 243, 0x50000009},
       }},
      {1001,
       "Hardware information",
       12,
       37,
       158,
       90,
       0x80C800C0,
       {
           {980, "Static", "Scanner Model :", 16, 9, 71, 12, 0x50000002},
           {982, "Static", "Firmware Date Code :", 1, 26, 86, 12, 0x50020002},
           {984, "Static", "Current Error :", 22, 44, 65, 12, 0x50020002},
           {1, "Button", "&Ok", 13, 70, 50, 14, 0x50030001},
           {986, "Button", "Clear Error", 96, 70, 50, 14, 0x50010000},
           {981, "Static", "", 89, 9, 66, 12, 0x50000000},
           {983, "Static", "", 89, 26, 66, 12, 0x50000000},
           {985, "Static", "", 89, 44, 66, 12, 0x50000000},
       }},
      {1002,
       "About Scanner",
       10,
       35,
       187,
       68,
       0x80C800C0,
       {
           {850, "Static", "Version %s", 2, 14, 183, 9, 0x50000001},
           {1, "Button", "Ok", 64, 50, 53, 15, 0x50010000},
           {0xFFFF, "Static", nullptr, 10, 26, 166, 21, 0x50000001},  // the notice line: any text
           {0xFFFF, "Static", "DODE DOZ300U scanner driver.", 2, 3, 183, 9, 0x50000001},
       }},
      {1003,
       "More",
       12,
       30,
       124,
       100,
       0x80C800C0,
       {
           {840, "Static", "&Brightness (%d..%d)", 6, 14, 86, 9, 0x50000000},
           {841, "Edit", "%d", 95, 12, 21, 11, 0x50810000},
           {842, "ScrollBar", "", 6, 24, 111, 9, 0x50010000},
           {831, "Edit", "%d", 96, 42, 21, 12, 0x50810000},
           {830, "Static", "&Contrast (%d..%d)", 6, 45, 86, 9, 0x50000000},
           {832, "ScrollBar", "", 6, 55, 111, 9, 0x50030000},
           {1, "Button", "OK", 8, 75, 40, 16, 0x50010000},
           {2, "Button", "Cancel", 75, 75, 40, 16, 0x50010000},
       }},
  };
  return dialogs;
}

class DialogTemplatesTest : public fakes::DriverTest {};

// Parses each template and compares it field by field with the table. A failed ASSERT leaves the
// whole test, so the dialogs after it are not compared in that run, while a failed EXPECT lets the
// rest go on.
TEST_F(DialogTemplatesTest, EveryTemplateMatchesItsLayout) {
  for (const ExpectedDialog& e : Expected()) {
    SCOPED_TRACE("dialog " + std::to_string(e.templateId));
    const std::vector<BYTE> bytes = ResourceBytes(instance, e.templateId, RT_DIALOG);
    const auto parsed = win16::ParseDialogTemplate(bytes);
    // ResourceBytes returns an empty vector when the resource is not found, so a wrong id or type
    // has no layout to offer here. The check must come before the dereference below.
    ASSERT_TRUE(parsed.has_value());
    const win16::DialogTemplate& t = *parsed;
    EXPECT_EQ(t.caption, e.caption);
    EXPECT_EQ(t.x, e.x);
    EXPECT_EQ(t.y, e.y);
    EXPECT_EQ(t.cx, e.cx);
    EXPECT_EQ(t.cy, e.cy);
    EXPECT_EQ(t.style, e.style);
    EXPECT_EQ(t.pointSize, 8);
    EXPECT_EQ(t.faceName, "Helv");
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.className, "");
    // Equal counts are what make indexing t.items with the table's index valid in the loop below.
    ASSERT_EQ(t.items.size(), e.controls.size());
    for (std::size_t i = 0; i < e.controls.size(); ++i) {
      const ExpectedControl& c = e.controls[i];
      const win16::DialogItemTemplate& item = t.items[i];
      // The index is part of the trace because ids repeat: in the first dialog both control 8 and
      // control 25 have id 65535.
      SCOPED_TRACE("control " + std::to_string(i) + " (id " + std::to_string(c.id) + ")");
      EXPECT_EQ(item.id, c.id);
      EXPECT_EQ(item.className, c.className);
      // A template names a control's class either by one byte, such as 0x82 for static, or by a
      // string. Comparing className alone would not tell the two forms apart.
      EXPECT_NE(item.classByte, 0) << "the platform's classes are stored as their byte";
      if (c.text != nullptr) {
        EXPECT_EQ(item.text, c.text);
      }
      EXPECT_EQ(item.x, c.x);
      EXPECT_EQ(item.y, c.y);
      EXPECT_EQ(item.cx, c.cx);
      EXPECT_EQ(item.cy, c.cy);
      EXPECT_EQ(item.style, c.style);
      EXPECT_TRUE(item.extra.empty());
    }
  }
}

// This covers the row whose text is null in the table: the wording is free, but the line may not
// be empty. The count is asserted first so that index 2 exists.
TEST_F(DialogTemplatesTest, TheAboutBoxCarriesANoticeLine) {
  const auto t = win16::ParseDialogTemplate(ResourceBytes(instance, driver::kAboutDialogId, RT_DIALOG));
  ASSERT_TRUE(t.has_value());
  ASSERT_EQ(t->items.size(), 4u);
  EXPECT_FALSE(t->items[2].text.empty());
}

// Checks the stored bytes themselves, from the dialog header through the first item, without the
// parser. Numbers are little-endian and the fields are packed with no padding, so id 840, which is
// 0x0348, appears as 0x48, 0x03 directly after the item's height.
TEST_F(DialogTemplatesTest, TheBinaryLayoutOfTheMoreDialog) {
  const std::vector<BYTE> bytes = ResourceBytes(instance, driver::kMoreDialogId, RT_DIALOG);
  const std::vector<BYTE> header = {
      0xC0, 0x00, 0xC8, 0x80,                    // style 0x80C800C0
      8,                                         // item count
      12,   0,    30,   0,    124, 0,   100, 0,  // x, y, cx, cy
      0,                                         // no menu
      0,                                         // the platform's dialog class
      'M',  'o',  'r',  'e',  0,                 // caption
      8,    0,                                   // point size
      'H',  'e',  'l',  'v',  0,                 // face name
      6,    0,    14,   0,    86,  0,   9,   0,  // first item: x, y, cx, cy
      0x48, 0x03,                                // id 840
      0x00, 0x00, 0x00, 0x50,                    // style 0x50000000
      0x82,                                      // class: static
      '&',  'B',  'r',  'i',  'g', 'h', 't', 'n', 'e', 's', 's', ' ', '(', '%', 'd', '.', '.', '%', 'd', ')', 0,
      0,  // no extra bytes
  };
  // The range built below ends header.size() bytes after begin(), which is a valid iterator only
  // if the resource is at least that long.
  ASSERT_GE(bytes.size(), header.size());
  // Only the leading bytes are compared; the resource goes on with the other seven items.
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size())), header);
}

// Positions 8 and 25 are the "Page se&ttings" label and ScanSeparator. The id has to read back as
// unsigned 65535, since a sign-extended -1 would not equal 0xFFFF here.
TEST_F(DialogTemplatesTest, UnaddressedControlsAreStoredWithId0xFFFF) {
  const std::vector<BYTE> bytes = ResourceBytes(instance, driver::kSettingsDialogId, RT_DIALOG);
  const auto t = win16::ParseDialogTemplate(bytes);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->items[8].id, 0xFFFF);
  EXPECT_EQ(t->items[25].id, 0xFFFF);
}

// Answering nonzero to WM_INITDIALOG lets the dialog manager set the initial focus; zero for other
// messages leaves them to its default handling. The procedure never ends the dialog itself.
BOOL QuietProcedure(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Creates each dialog for real. DialogBox does not return while the dialog runs, so the look at
// the window happens in a scripted step inside its modal loop, which leaves its findings in found
// and caption for the checks afterwards.
TEST_F(DialogTemplatesTest, EveryTemplateBuildsADialogWithAllItsControls) {
  for (const ExpectedDialog& e : Expected()) {
    SCOPED_TRACE("dialog " + std::to_string(e.templateId));
    std::vector<bool> found;
    std::string caption;
    win16::ScriptInput script{win16::Expect([&] {
      const HWND dialog = win16::ActiveModalWindow();
      // The longest caption in the table has 27 characters, so 64 bytes hold each of them with its
      // NUL; a longer text would be cut to 63 characters.
      char text[64];
      GetWindowText(dialog, text, sizeof text);
      caption = text;
      // The cast turns 0xFFFF into -1, the 16-bit form of the same id. Where two controls share
      // that id, GetDlgItem returns the first match for both rows, so this shows that the id is
      // present, not how often.
      for (const ExpectedControl& c : e.controls) found.push_back(GetDlgItem(dialog, static_cast<INT16>(c.id)) != 0);
    })};
    // The script has to be installed before DialogBox is called, because that call takes its input
    // from it; the scope removes it before the next dialog gets its own.
    win16::ScopedInputSource source(&script);
    EXPECT_EQ(DialogBox(instance, e.templateId, 0, &QuietProcedure), -1);
    EXPECT_EQ(caption, e.caption);
    // Comparing whole vectors also catches a step that never ran: found would then be empty and
    // differ from one true per control.
    EXPECT_EQ(found, std::vector<bool>(e.controls.size(), true));
  }
}

}  // namespace
