/*
 * Checks two questions about a user action, both answered from a JSON snapshot of the open
 * windows. JudgeAction decides whether the active modal window would take the action, and gives a
 * refusal text, and for some refusals a code, when it would not. ScanKindOf tells whether the
 * action starts a scan or a prescan. Windows and SettingsWithFocusOn write the snapshots by hand,
 * so no driver or dialog runs here.
 */
#include "app/ui/routes/action_check.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "driver/abi.h"
#include "win16/messages.h"

namespace app::ui {
namespace {

using driver::kAutoBackgroundCheckBox;
using driver::kParametersGroup;
using driver::kScaleBar;
using driver::kScaleEdit;
using driver::kScanModeCombo;
using json = nlohmann::json;

// A settings dialog (256) with one control of each kind, and More (300) on top of it.
json Windows(unsigned modal, const json& extraWindows = json::array(), json boxes = json::array()) {
  // Buttons 257 and 301 share id 1, so a click on id 1 has a meaning only together with the modal
  // window. The check box is disabled, and the combo box has two items, which makes 1 the last
  // index that can be picked.
  json windows = {
      {{"handle", 256}, {"parent", 0}, {"kind", "dialog"}, {"id", 0}, {"style", 0x80C80040u}, {"enabled", true}},
      {{"handle", 257}, {"parent", 256}, {"kind", "defaultPushButton"}, {"id", 1}, {"enabled", true}},
      {{"handle", 258}, {"parent", 256}, {"kind", "checkBox"}, {"id", kAutoBackgroundCheckBox}, {"enabled", false}},
      {{"handle", 259}, {"parent", 256}, {"kind", "groupBox"}, {"id", kParametersGroup}, {"enabled", true}},
      {{"handle", 260},
       {"parent", 256},
       {"kind", "comboBox"},
       {"id", kScanModeCombo},
       {"enabled", true},
       {"items", {"Line Art", "Grayscale"}},
       {"selection", 0}},
      {{"handle", 261}, {"parent", 256}, {"kind", "edit"}, {"id", kScaleEdit}, {"enabled", true}},
      {{"handle", 262}, {"parent", 256}, {"kind", "horizontalScrollBar"}, {"id", kScaleBar}, {"enabled", true}},
      {{"handle", 300}, {"parent", 0}, {"kind", "dialog"}, {"id", 0}, {"style", 0x80C800C0u}, {"enabled", true}},
      {{"handle", 301}, {"parent", 300}, {"kind", "pushButton"}, {"id", 1}, {"enabled", true}},
  };
  // Appended one by one, so extraWindows must be an array even for a single window.
  for (const json& w : extraWindows) windows.push_back(w);
  return {{"windows", windows}, {"modal", modal}, {"messageBoxes", boxes}};
}

// Window 0 aims at no window in particular; a handle ties the action to that window and gets it
// refused when another one is on top.
ActionRequest Make(ActionKind kind, int id = 0, int index = 0, unsigned window = 0) {
  ActionRequest action;
  action.kind = kind;
  action.id = id;
  action.index = index;
  action.window = window;
  return action;
}

TEST(WebActionCheck, TakesOnlyWhatTheActiveModalWindowWouldTake) {
  // The style lacks 0x00080000, the WS_SYSMENU bit that dialogs 256 and 300 have, so there is no
  // system menu to close it with.
  const json noCaptionBar = {{{"handle", 400}, {"parent", 0}, {"kind", "dialog"}, {"style", 0x80000000u}}};
  const json okBox = {{{"handle", 500}, {"parent", 0}, {"kind", "messageBox"}}};
  // A message box appears twice in a snapshot, as a window in okBox and here with its buttons,
  // under the same handle 500.
  const json okBoxes = {{{"handle", 500}, {"style", 0x30}, {"buttons", {{{"id", 1}, {"text", "OK"}}}}}};
  const json retryBoxes = {{{"handle", 500},
                            {"style", 0x05},
                            {"buttons", {{{"id", 4}, {"text", "Retry"}}, {{"id", 2}, {"text", "Cancel"}}}}}};
  struct Case {
    const char* name;
    json windows;
    ActionRequest action;
    bool taken;
    std::string_view code = "";  // the page's words for the refusal; none: its text
  };
  // Only the top window counts: with More modal, a pick in the settings dialog below is refused.
  // Aiming guards against a late click: id 1 exists in 256 too, but a click meant for 300 is
  // refused when 256 is modal, instead of pressing the wrong dialog's button. On a message box
  // Escape is taken even with OK alone, where there is no Cancel to press.
  const Case cases[] = {
      {"click the default button", Windows(256), Make(ActionKind::Click, 1), true},
      {"pick an item", Windows(256), Make(ActionKind::Pick, kScanModeCombo, 1), true},
      {"pick past the items", Windows(256), Make(ActionKind::Pick, kScanModeCombo, 2), false},
      {"type into the edit", Windows(256), Make(ActionKind::Type, kScaleEdit), true},
      {"type into a combo box", Windows(256), Make(ActionKind::Type, kScanModeCombo), false},
      {"scroll the bar", Windows(256), Make(ActionKind::Scroll, kScaleBar), true},
      {"scroll a button", Windows(256), Make(ActionKind::Scroll, 1), false},
      {"click a disabled check box", Windows(256), Make(ActionKind::Click, kAutoBackgroundCheckBox), false,
       "control-disabled"},
      {"click a group box", Windows(256), Make(ActionKind::Click, kParametersGroup), false},
      {"click a missing control", Windows(256), Make(ActionKind::Click, 4242), false},
      {"answer without a box", Windows(256), Make(ActionKind::Answer, 1), false},
      {"escape", Windows(256), Make(ActionKind::Escape), true},
      {"close with a system menu", Windows(256), Make(ActionKind::Close), true},
      {"close without a system menu", Windows(400, noCaptionBar), Make(ActionKind::Close), false, "no-system-menu"},
      {"the owner's control under More", Windows(300), Make(ActionKind::Pick, kScanModeCombo, 1), false},
      {"More's own button", Windows(300), Make(ActionKind::Click, 1), true},
      {"More's button, aimed at More", Windows(300), Make(ActionKind::Click, 1, 0, 300), true},
      {"OK of More after More closed", Windows(256), Make(ActionKind::Click, 1, 0, 300), false, "not-on-top"},
      {"escape aimed at the owner under More", Windows(300), Make(ActionKind::Escape, 0, 0, 256), false, "not-on-top"},
      {"no dialog at all", json{{"windows", json::array()}, {"modal", 0}}, Make(ActionKind::Escape), false,
       "no-dialog"},
      {"answer the box", Windows(500, okBox, okBoxes), Make(ActionKind::Answer, 1), true},
      {"click the box's button", Windows(500, okBox, okBoxes), Make(ActionKind::Click, 1), true},
      {"answer a button the box lacks", Windows(500, okBox, okBoxes), Make(ActionKind::Answer, 2), false},
      {"escape closes an OK box", Windows(500, okBox, okBoxes), Make(ActionKind::Escape), true},
      {"escape cancels Retry/Cancel", Windows(500, okBox, retryBoxes), Make(ActionKind::Escape), true},
      {"enter answers the first button", Windows(500, okBox, retryBoxes), Make(ActionKind::Enter), true},
      {"a dialog control under the box", Windows(500, okBox, okBoxes), Make(ActionKind::Pick, kScanModeCombo, 1), false,
       "message-box-open"},
      {"typing at the box", Windows(500, okBox, okBoxes), Make(ActionKind::Type, kScaleEdit), false,
       "message-box-open"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ActionVerdict verdict = JudgeAction(c.windows, c.action);
    EXPECT_EQ(!verdict.refusal.has_value(), c.taken) << verdict.refusal.value_or("taken");
    if (verdict.refusal) {
      EXPECT_FALSE(verdict.refusal->empty());
    }
    // Compared for taken actions as well, which must carry no code.
    EXPECT_EQ(CodeName(verdict.code), c.code);
    // The verdict names the modal window even when it refuses, and 0 when the snapshot has none.
    EXPECT_EQ(verdict.modal, c.windows.value("modal", 0u));
  }
}

// The settings dialog (600) with its Scan (default), Prescan, More and Cancel buttons and a check box.
json SettingsWithFocusOn(int focusedId) {
  // Both dialogs have an IDOK button, but only 600 carries the settings dialog's template, so the
  // same id starts a scan in one and nothing in the other.
  json windows = {
      {{"handle", 600}, {"parent", 0}, {"kind", "dialog"}, {"template", driver::kSettingsDialogId}},
      {{"handle", 601}, {"parent", 600}, {"kind", "defaultPushButton"}, {"id", IDOK}},
      {{"handle", 602}, {"parent", 600}, {"kind", "pushButton"}, {"id", driver::kPrescanButton}},
      {{"handle", 603}, {"parent", 600}, {"kind", "pushButton"}, {"id", driver::kMoreButton}},
      {{"handle", 604}, {"parent", 600}, {"kind", "pushButton"}, {"id", IDCANCEL}},
      {{"handle", 605}, {"parent", 600}, {"kind", "checkBox"}, {"id", kAutoBackgroundCheckBox}},
      {{"handle", 700}, {"parent", 0}, {"kind", "dialog"}, {"template", 1003}},
      {{"handle", 701}, {"parent", 700}, {"kind", "defaultPushButton"}, {"id", IDOK}},
  };
  unsigned focus = 0;
  for (const json& w : windows) {
    // Without the parent test a search for IDOK would go on to 701 and leave the focus in the
    // other dialog. The defaults given to value() cover the dialogs, which have no id.
    if (w.value("parent", 0u) == 600 && w.value("id", 0) == focusedId) focus = w.value("handle", 0u);
  }
  // The modal entry stays 600; the window to judge is passed to ScanKindOf as an argument of its
  // own, which may be 700.
  return {{"windows", windows}, {"focus", focus}, {"modal", 600}};
}

TEST(WebActionCheck, TellsWhichActionStartsAScanOrAPrescan) {
  struct Case {
    const char* name;
    int focused;
    ActionRequest action;
    unsigned modal;
    const char* starts;
  };
  // Enter presses the focused push button, or the default button if the focus is elsewhere: on the
  // check box it presses 601, which is Scan, while on More it starts nothing. In the last two
  // cases the focus is still on 601, but 700 is modal, so neither the OK click nor Enter counts as
  // a scan.
  const Case cases[] = {
      {"click Scan", IDOK, Make(ActionKind::Click, IDOK), 600, "scan"},
      {"click Prescan", IDOK, Make(ActionKind::Click, driver::kPrescanButton), 600, "prescan"},
      {"click More", IDOK, Make(ActionKind::Click, driver::kMoreButton), 600, ""},
      {"Enter on a check box presses Scan", kAutoBackgroundCheckBox, Make(ActionKind::Enter), 600, "scan"},
      {"Enter on Scan", IDOK, Make(ActionKind::Enter), 600, "scan"},
      {"Enter on Prescan", driver::kPrescanButton, Make(ActionKind::Enter), 600, "prescan"},
      {"Enter on More", driver::kMoreButton, Make(ActionKind::Enter), 600, ""},
      {"Enter on Cancel", IDCANCEL, Make(ActionKind::Enter), 600, ""},
      {"Escape", IDOK, Make(ActionKind::Escape), 600, ""},
      {"OK of another dialog", IDOK, Make(ActionKind::Click, IDOK), 700, ""},
      {"Enter in another dialog", IDOK, Make(ActionKind::Enter), 700, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScanKindOf(SettingsWithFocusOn(c.focused), c.modal, c.action), c.starts);
  }
}

}  // namespace
}  // namespace app::ui
