#include "driver/ui/control_operations.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace {

using driver::Control;
using driver::ControlDescriptor;
using fakes::BarPosition;
using fakes::Dialog;
using fakes::DriverTest;
using fakes::Text;
using win16::Expect;
using win16::ScriptInput;

constexpr const char* kNotice = "The entered value was out of range, it was corrected.";

// Binds the settings template's described controls the way a settings dialog does, and routes its
// commands and scroll messages to the descriptors; OK and Cancel end it.
BOOL DescriptorDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      driver::FillComboBox(dialog, Control(driver::kModeControl));
      driver::InitRangeControl(dialog, Control(driver::kScaleControl));
      driver::SyncRangeControl(dialog, Control(driver::kScaleControl));
      driver::InitRangeControl(dialog, Control(driver::kResolutionControl));
      driver::SyncRangeControl(dialog, Control(driver::kResolutionControl));
      driver::SelectComboItem(dialog, Control(driver::kModeControl));
      return TRUE;
    case WM_COMMAND:
      if (driver::HandleControlCommand(dialog, wParam, LOWORD(lParam), HIWORD(lParam))) return TRUE;
      if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, static_cast<INT16>(wParam == IDOK));
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      driver::HandleScroll(dialog, wParam, static_cast<INT16>(LOWORD(lParam)), HIWORD(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

class ControlDialogTest : public DriverTest {
 protected:
  INT16 Run(std::vector<ScriptInput::Step> steps) {
    return fakes::RunDialog(instance, fakes::kSettingsTemplate, &DescriptorDialogProc, std::move(steps));
  }
  INT16 RunMore(std::vector<ScriptInput::Step> steps) {
    return fakes::RunDialog(instance, fakes::kMoreTemplate, &MOREDLGPROC, std::move(steps));
  }
};

TEST_F(ControlDialogTest, BindingShowsRangeAndValueFromTheTemplateFormats) {
  Run({Expect([] {
         EXPECT_EQ(Text(811), "Scale/&Zoom (2..1620)");
         EXPECT_EQ(Text(812), "100");
         EXPECT_EQ(BarPosition(813), 100);
         EXPECT_EQ(Text(801), "Reso&lution (38..300)");
         EXPECT_EQ(Text(802), "100");
         INT16 lo = 0, hi = 0;
         GetScrollRange(GetDlgItem(Dialog(), 803), SB_CTL, &lo, &hi);
         EXPECT_EQ(lo, 38);
         EXPECT_EQ(hi, 300);
       }),
       win16::Click(IDCANCEL)});
  EXPECT_STREQ(Control(driver::kScaleControl).valueFormat, "%d");
  EXPECT_STREQ(Control(driver::kScaleControl).labelFormat, "Scale/&Zoom (%d..%d)");
}

TEST_F(ControlDialogTest, InitRangeControlClampsTheValueBeforeItShowsIt) {
  struct Case {
    INT16 stored;
    INT16 shown;
  };
  for (const Case c : {Case{5000, 1620}, Case{-5, 2}, Case{1620, 1620}}) {
    SCOPED_TRACE(c.stored);
    Control(driver::kScaleControl).value = c.stored;
    Run({Expect([&] {
           EXPECT_EQ(Control(driver::kScaleControl).value, c.shown);
           EXPECT_EQ(Text(812), std::to_string(c.shown));
           EXPECT_EQ(BarPosition(813), c.shown);
         }),
         win16::Click(IDCANCEL)});
  }
}

TEST_F(ControlDialogTest, TypedScaleOutOfRangeIsCorrectedAndTheNextGoodEntryClearsTheNotice) {
  Run({win16::Type(812, "5000"), win16::Focus(802), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).value, 1620);
         EXPECT_EQ(Text(812), "1620");
         EXPECT_EQ(BarPosition(813), 1620);
         EXPECT_EQ(Text(1044), kNotice);
       }),
       // Moving a scroll bar leaves the notice; only the next typed entry changes it.
       win16::Scroll(813, SB_LINEUP), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).value, 1619);
         EXPECT_EQ(Text(1044), kNotice);
       }),
       win16::Type(812, "500"), win16::Focus(802), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).value, 500);
         EXPECT_EQ(Text(812), "500");
         EXPECT_EQ(BarPosition(813), 500);
         EXPECT_EQ(Text(1044), "");
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, TypedEntriesAreConvertedByTheHostThenClamped) {
  struct Case {
    const char* typed;
    INT16 taken;
    bool corrected;
  };
  const Case cases[] = {
      {"250", 250, false},  {"2", 2, false},       {"1", 2, true},
      {"-200", 2, true},    {"abc", 2, true},                              // not a number: HOSTATOI gives 0
      {"77abc", 77, false}, {"  300", 300, false}, {"70000", 1620, true},  // the host's 16-bit conversion wraps to 4464
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Run({win16::Type(812, c.typed), win16::Focus(802), Expect([&] {
           EXPECT_EQ(Control(driver::kScaleControl).value, c.taken);
           EXPECT_EQ(Text(812), std::to_string(c.taken)) << "the field shows the number as taken";
           EXPECT_EQ(Text(1044), c.corrected ? kNotice : "");
         }),
         win16::Click(IDCANCEL)});
  }
}

TEST_F(ControlDialogTest, ScrollCodesMoveClampAndRewriteTheField) {
  struct Case {
    const char* name;
    WORD templateId;
    driver::ControlIndex control;
    INT16 bar;
    INT16 edit;
    INT16 start;
    WORD code;
    INT16 thumb;
    INT16 expected;
  };
  constexpr WORD kSettings = fakes::kSettingsTemplate;
  constexpr WORD kMore = fakes::kMoreTemplate;
  const Case cases[] = {
      {"scale line up", kSettings, driver::kScaleControl, 813, 812, 100, SB_LINEUP, 0, 99},
      {"scale line down", kSettings, driver::kScaleControl, 813, 812, 100, SB_LINEDOWN, 0, 101},
      {"scale page up", kSettings, driver::kScaleControl, 813, 812, 100, SB_PAGEUP, 0, 90},
      {"scale page down", kSettings, driver::kScaleControl, 813, 812, 100, SB_PAGEDOWN, 0, 110},
      {"scale thumb position", kSettings, driver::kScaleControl, 813, 812, 100, SB_THUMBPOSITION, 777, 777},
      {"scale thumb track", kSettings, driver::kScaleControl, 813, 812, 100, SB_THUMBTRACK, 5, 5},
      {"scale thumb beyond maximum", kSettings, driver::kScaleControl, 813, 812, 100, SB_THUMBPOSITION, 3000, 1620},
      {"scale top", kSettings, driver::kScaleControl, 813, 812, 100, SB_TOP, 0, 2},
      {"scale bottom", kSettings, driver::kScaleControl, 813, 812, 100, SB_BOTTOM, 0, 1620},
      {"scale end scroll", kSettings, driver::kScaleControl, 813, 812, 100, SB_ENDSCROLL, 0, 100},
      {"scale page up at minimum", kSettings, driver::kScaleControl, 813, 812, 5, SB_PAGEUP, 0, 2},
      {"scale page down near maximum", kSettings, driver::kScaleControl, 813, 812, 1615, SB_PAGEDOWN, 0, 1620},
      {"resolution line up at minimum", kSettings, driver::kResolutionControl, 803, 802, 38, SB_LINEUP, 0, 38},
      {"resolution page down", kSettings, driver::kResolutionControl, 803, 802, 100, SB_PAGEDOWN, 0, 110},
      {"brightness page down", kMore, driver::kBrightnessControl, 842, 841, 0, SB_PAGEDOWN, 0, 1},
      {"brightness line up", kMore, driver::kBrightnessControl, 842, 841, 0, SB_LINEUP, 0, -1},
      {"contrast page up", kMore, driver::kContrastControl, 832, 831, -127, SB_PAGEUP, 0, -127},
      {"contrast bottom", kMore, driver::kContrastControl, 832, 831, 0, SB_BOTTOM, 0, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control(c.control).value = c.start;
    const DLGPROC procedure = c.templateId == kMore ? &MOREDLGPROC : &DescriptorDialogProc;
    fakes::RunDialog(instance, c.templateId, procedure,
                     {win16::Scroll(c.bar, c.code, c.thumb), Expect([&] {
                        EXPECT_EQ(Control(c.control).value, c.expected);
                        EXPECT_EQ(BarPosition(c.bar), c.expected);
                        EXPECT_EQ(Text(c.edit), std::to_string(c.expected));
                      }),
                      win16::Click(IDCANCEL)});
  }
}

TEST_F(ControlDialogTest, EndScrollRewritesTheFieldFromTheBarsPosition) {
  Run({Expect([] { SetDlgItemText(Dialog(), 812, "garbage"); }), win16::Scroll(813, SB_ENDSCROLL), Expect([] {
         EXPECT_EQ(Text(812), "100");
         // No user action makes a code above 8; such a message acts as the end of a scroll.
         SetDlgItemText(Dialog(), 812, "garbage");
         EXPECT_EQ(driver::HandleScroll(Dialog(), 9, 500, GetDlgItem(Dialog(), 813)), 1);
         EXPECT_EQ(Control(driver::kScaleControl).value, 100);
         EXPECT_EQ(Text(812), "100");
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, MinimumAboveMaximumWinsForEveryScrollCode) {
  for (WORD code = SB_LINEUP; code <= SB_ENDSCROLL; ++code) {
    SCOPED_TRACE(code);
    Control(driver::kScaleControl).minimum = 5;
    Control(driver::kScaleControl).maximum = 3;
    Run({win16::Scroll(813, code, 4), Expect([] {
           EXPECT_EQ(Control(driver::kScaleControl).value, 5);
           EXPECT_EQ(Text(812), "5");
         }),
         win16::Click(IDCANCEL)});
  }
}

TEST_F(ControlDialogTest, StepsBeyondTheSixteenBitRangeClampInsteadOfWrapping) {
  // A range that reaches the ends of the 16-bit numbers, as a scanner could report it: a page step
  // past either end must stop at that end, not come out at the other.
  ControlDescriptor& scale = Control(driver::kScaleControl);
  scale.minimum = -32768;
  scale.maximum = 32767;
  scale.value = 32767;
  Run({win16::Scroll(813, SB_PAGEDOWN), Expect([] { EXPECT_EQ(Control(driver::kScaleControl).value, 32767); }),
       win16::Scroll(813, SB_TOP), win16::Scroll(813, SB_LINEUP),
       Expect([] { EXPECT_EQ(Control(driver::kScaleControl).value, -32768); }), win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, FormatsAreReadOnceForTheLifeOfTheModuleEvenAcrossDialogs) {
  Run({win16::Click(IDCANCEL)});
  RunMore({win16::Click(IDCANCEL)});
  // Formats changed after the first binding stand: a later dialog does not read its controls again.
  std::strcpy(Control(driver::kScaleControl).valueFormat, "[%d]");
  std::strcpy(Control(driver::kScaleControl).labelFormat, "S %d-%d");
  std::strcpy(Control(driver::kBrightnessControl).labelFormat, "B %d/%d");
  Run({Expect([] {
         EXPECT_EQ(Text(812), "[100]");
         EXPECT_EQ(Text(811), "S 2-1620");
       }),
       win16::Scroll(813, SB_LINEDOWN), Expect([] { EXPECT_EQ(Text(812), "[101]"); }), win16::Click(IDCANCEL)});
  RunMore({Expect([] { EXPECT_EQ(Text(840), "B -127/127"); }), win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, ControlTextsThatAreNotFormatsPrintSafely) {
  // Whatever text the template carries becomes the format; a text conversion without a text
  // argument prints nothing, and the output stays within the control's buffer.
  std::strcpy(Control(driver::kScaleControl).valueFormat, "%d %s %d");
  std::memset(Control(driver::kScaleControl).labelFormat, 'L', 79);
  Control(driver::kScaleControl).labelFormat[79] = '\0';
  Run({Expect([] {
         EXPECT_EQ(Text(812), "100  ");
         EXPECT_EQ(Text(811), std::string(79, 'L'));
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, CheckBoxesToggleOnAnyNotification) {
  Run({win16::Click(821), Expect([] {
         EXPECT_EQ(Control(driver::kInverseControl).value, 1);
         EXPECT_EQ(IsDlgButtonChecked(Dialog(), 821), 1u);
         EXPECT_EQ(Control(driver::kMirrorControl).value, 0) << "only the clicked box";
       }),
       win16::Click(821), Expect([] {
         EXPECT_EQ(Control(driver::kInverseControl).value, 0);
         EXPECT_EQ(IsDlgButtonChecked(Dialog(), 821), 0u);
         // Not a click at all: the box still toggles.
         EXPECT_EQ(driver::HandleControlCommand(Dialog(), 822, 0, 0x1234), 1);
         EXPECT_EQ(Control(driver::kMirrorControl).value, 1);
         EXPECT_EQ(IsDlgButtonChecked(Dialog(), 822), 1u);
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, ModeComboTakesOnlySelectionChanges) {
  Run({Expect([] {
         EXPECT_EQ(SendDlgItemMessage(Dialog(), 902, CB_GETCOUNT, 0, LPARAM{0}), 6);
         EXPECT_EQ(SendDlgItemMessage(Dialog(), 902, CB_GETCURSEL, 0, LPARAM{0}), 0);
       }),
       win16::Pick(902, 5), Expect([] {
         EXPECT_EQ(Control(driver::kModeControl).value, 15) << "Grayscale";
         EXPECT_EQ(driver::HandleControlCommand(Dialog(), 902, 0, 7 /* not CBN_SELCHANGE */), 1);
         EXPECT_EQ(Control(driver::kModeControl).value, 15);
       }),
       win16::Pick(902, 0), Expect([] { EXPECT_EQ(Control(driver::kModeControl).value, 10); }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, FillComboBoxAddsTheSixModeNamesAfresh) {
  Run({Expect([] {
         const HWND dialog = Dialog();
         EXPECT_EQ(driver::FillComboBox(dialog, Control(driver::kModeControl)), 6);
         EXPECT_EQ(SendDlgItemMessage(dialog, 902, CB_GETCOUNT, 0, LPARAM{0}), 6) << "emptied first";
         const char* names[] = {"Line Art",
                                "Halftone: 8x8 Fatting",
                                "Halftone: 4x4 Fatting",
                                "Halftone: 4x4 Bayer",
                                "Halftone: 4x4 Vertical",
                                "Grayscale"};
         for (int i = 0; i < 6; ++i) {
           char text[80] = {};
           SendDlgItemMessage(dialog, 902, CB_GETLBTEXT, static_cast<WPARAM>(i), static_cast<void*>(text));
           EXPECT_STREQ(text, names[i]);
           EXPECT_EQ(driver::State().controls.modeValueTable[i], i);
         }
         Control(driver::kModeControl).value = 13;
         driver::SelectComboItem(dialog, Control(driver::kModeControl));
         EXPECT_EQ(SendDlgItemMessage(dialog, 902, CB_GETCURSEL, 0, LPARAM{0}), 3);
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, UndescribedControlsAndOtherEditNotificationsAreLeftToTheDialog) {
  Run({Expect([] {
         const HWND dialog = Dialog();
         EXPECT_EQ(driver::HandleControlCommand(dialog, 1021, 0, BN_CLICKED), 0);
         EXPECT_EQ(driver::HandleControlCommand(dialog, 812, 0, EN_CHANGE), 0);
         EXPECT_EQ(driver::HandleControlCommand(dialog, 812, 0, EN_SETFOCUS), 0);
         EXPECT_EQ(driver::HandleScroll(dialog, SB_LINEDOWN, 0, GetDlgItem(dialog, 1021)), 0);
         EXPECT_EQ(driver::HandleScroll(dialog, SB_LINEDOWN, 0, 0), 0) << "no window";
         // A described control that is no scroll bar is claimed but not changed.
         EXPECT_EQ(driver::HandleScroll(dialog, SB_LINEDOWN, 0, GetDlgItem(dialog, 820)), 1);
         EXPECT_EQ(Control(driver::kAutoBackgroundControl).value, 0);
         EXPECT_EQ(Control(driver::kScaleControl).value, 100);
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, ScrollGroupWithAValueTableKeepsTheBarForValuesBetweenEntries) {
  INT16 table[] = {10, 20, 40, 80, 160};
  ControlDescriptor& scale = Control(driver::kScaleControl);
  scale.valueTable = table;
  scale.minimum = 0;
  scale.maximum = 4;
  scale.position = 7;
  Run({Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).position, 4) << "clamped";
         EXPECT_EQ(Text(811), "Scale/&Zoom (10..160)");
         EXPECT_EQ(Text(812), "160");
       }),
       win16::Type(812, "50"), win16::Focus(802), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).value, 50);
         EXPECT_EQ(Control(driver::kScaleControl).position, 4);
         EXPECT_EQ(BarPosition(813), 4);
         EXPECT_EQ(Text(1044), "");
       }),
       win16::Type(812, "20"), win16::Focus(802), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).position, 1);
         EXPECT_EQ(BarPosition(813), 1);
       }),
       win16::Type(812, "5"), win16::Focus(802), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).value, 10);
         EXPECT_EQ(Control(driver::kScaleControl).position, 0);
         EXPECT_EQ(Text(1044), kNotice);
       }),
       win16::Scroll(813, SB_PAGEDOWN), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).position, 4);
         EXPECT_EQ(Control(driver::kScaleControl).value, 160);
         EXPECT_EQ(Text(812), "160");
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, EnableControlGroupCoversTheControlsOfItsKind) {
  struct Case {
    const char* name;
    driver::ControlIndex control;
    WORD kind;  // 0: the descriptor's own
    std::vector<INT16> affected;
    std::vector<INT16> untouched;
  };
  const Case cases[] = {
      {"scroll group", driver::kScaleControl, 0, {813, 811, 812}, {803, 801, 802}},
      {"combo box", driver::kModeControl, 0, {902, 901}, {820}},
      {"check box", driver::kAutoBackgroundControl, 0, {820}, {821}},
      {"radio group", driver::kScaleControl, driver::kRadioGroup, {813, 811}, {812}},
      {"unknown kind", driver::kScaleControl, 6, {}, {813, 811, 812}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({Expect([&] {
           ControlDescriptor d = Control(c.control);
           if (c.kind != 0) d.kind = c.kind;
           driver::EnableControlGroup(Dialog(), d, FALSE);
           for (INT16 id : c.affected) EXPECT_FALSE(fakes::Enabled(id)) << id;
           for (INT16 id : c.untouched) EXPECT_TRUE(fakes::Enabled(id)) << id;
           driver::EnableControlGroup(Dialog(), d, TRUE);
           for (INT16 id : c.affected) EXPECT_TRUE(fakes::Enabled(id)) << id;
         }),
         win16::Click(IDCANCEL)});
  }
}

}  // namespace
