/*
 * Opens the driver's dialogs with a scripted user and checks what each step does to a control's
 * descriptor, to its bar and to the text of its field. Control() hands out the driver's own
 * descriptors, so a test sets up a case by writing to one before the dialog opens, and
 * WM_INITDIALOG then binds it to the windows. Expect steps run between the user's steps, while the
 * windows still exist. Some checks call the handlers directly and read the return value: 1 claims
 * the message, 0 leaves it to the dialog.
 */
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
using driver::kAutoBackgroundCheckBox;
using driver::kBrightnessBar;
using driver::kBrightnessEdit;
using driver::kBrightnessLabel;
using driver::kContrastBar;
using driver::kContrastEdit;
using driver::kCorrectionNoticeText;
using driver::kInverseCheckBox;
using driver::kMirrorCheckBox;
using driver::kPrescanButton;
using driver::kResolutionBar;
using driver::kResolutionEdit;
using driver::kResolutionLabel;
using driver::kScaleBar;
using driver::kScaleEdit;
using driver::kScaleLabel;
using driver::kScanModeCombo;
using driver::kScanModeLabel;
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
      // The list is filled here and its item selected last, since a selection needs an entry to
      // point at. Each range control is likewise initialised before it is synchronised.
      driver::FillComboBox(dialog, Control(driver::kModeControl));
      driver::InitRangeControl(dialog, Control(driver::kScaleControl));
      driver::SyncRangeControl(dialog, Control(driver::kScaleControl));
      driver::InitRangeControl(dialog, Control(driver::kResolutionControl));
      driver::SyncRangeControl(dialog, Control(driver::kResolutionControl));
      driver::SelectComboItem(dialog, Control(driver::kModeControl));
      return TRUE;
    case WM_COMMAND:
      // The descriptors get each command first: the control's id, its window and the notification
      // code. OK and Cancel reach the next line because no descriptor claims them.
      if (driver::HandleControlCommand(dialog, wParam, LOWORD(lParam), HIWORD(lParam))) return TRUE;
      // The comparison becomes the dialog's result: 1 for OK, 0 for Cancel.
      if (wParam == IDOK || wParam == IDCANCEL) EndDialog(dialog, static_cast<INT16>(wParam == IDOK));
      return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A 16-bit scroll message carries the code in wParam, the thumb position in the low word and
      // the bar's window in the high word. The cast keeps a negative position negative: 0xFF81 is
      // read as -127, not as 65409.
      driver::HandleScroll(dialog, wParam, static_cast<INT16>(LOWORD(lParam)), HIWORD(lParam));
      return TRUE;
    default:
      return FALSE;
  }
}

// Run opens the settings template with the procedure above, RunMore the second template with the
// driver's own MOREDLGPROC. Both return only after the script has ended the dialog, so locals
// captured by reference in a step stay valid, and a test can change descriptors between two runs.
class ControlDialogTest : public DriverTest {
 protected:
  INT16 Run(std::vector<ScriptInput::Step> steps) {
    return fakes::RunDialog(instance, driver::kSettingsDialogId, &DescriptorDialogProc, std::move(steps));
  }
  INT16 RunMore(std::vector<ScriptInput::Step> steps) {
    return fakes::RunDialog(instance, driver::kMoreDialogId, &MOREDLGPROC, std::move(steps));
  }
};

TEST_F(ControlDialogTest, BindingShowsRangeAndValueFromTheTemplateFormats) {
  Run({Expect([] {
         // The label's format takes the minimum and then the maximum, so "(%d..%d)" with 2 and
         // 1620 gives this text.
         EXPECT_EQ(Text(kScaleLabel), "Scale/&Zoom (2..1620)");
         EXPECT_EQ(Text(kScaleEdit), "100");
         EXPECT_EQ(BarPosition(kScaleBar), 100);
         EXPECT_EQ(Text(kResolutionLabel), "Reso&lution (38..300)");
         EXPECT_EQ(Text(kResolutionEdit), "100");
         INT16 lo = 0, hi = 0;
         GetScrollRange(GetDlgItem(Dialog(), kResolutionBar), SB_CTL, &lo, &hi);
         EXPECT_EQ(lo, 38);
         EXPECT_EQ(hi, 300);
       }),
       win16::Click(IDCANCEL)});
  // The descriptor still holds the formats after the dialog has closed. They are the control texts
  // as they stood before any number was printed into them.
  EXPECT_STREQ(Control(driver::kScaleControl).valueFormat, "%d");
  EXPECT_STREQ(Control(driver::kScaleControl).labelFormat, "Scale/&Zoom (%d..%d)");
}

TEST_F(ControlDialogTest, InitRangeControlClampsTheValueBeforeItShowsIt) {
  struct Case {
    INT16 stored;
    INT16 shown;
  };
  // One value above the range 2..1620, one below it, and one exactly at the maximum, which must
  // pass unchanged.
  for (const Case c : {Case{5000, 1620}, Case{-5, 2}, Case{1620, 1620}}) {
    SCOPED_TRACE(c.stored);
    // Stored before the dialog opens, because the clamp under test happens while WM_INITDIALOG is
    // handled.
    Control(driver::kScaleControl).value = c.stored;
    Run({Expect([&] {
           EXPECT_EQ(Control(driver::kScaleControl).value, c.shown);
           EXPECT_EQ(Text(kScaleEdit), std::to_string(c.shown));
           EXPECT_EQ(BarPosition(kScaleBar), c.shown);
         }),
         win16::Click(IDCANCEL)});
  }
}

TEST_F(ControlDialogTest, TypedScaleOutOfRangeIsCorrectedAndTheNextGoodEntryClearsTheNotice) {
  // The entry is left for the scale bar itself, so that scrolling it hands in no other field.
  Run({win16::Type(kScaleEdit, "5000"), win16::Focus(kScaleBar), Expect([] {
         // Typing alone hands nothing in; the entry is taken when the field loses the focus. Here
         // 5000 is above 1620, so the descriptor, the field and the bar all get 1620 and the
         // notice appears.
         EXPECT_EQ(Control(driver::kScaleControl).value, 1620);
         EXPECT_EQ(Text(kScaleEdit), "1620");
         EXPECT_EQ(BarPosition(kScaleBar), 1620);
         EXPECT_EQ(Text(kCorrectionNoticeText), kNotice);
       }),
       // Moving a scroll bar leaves the notice; only the next typed entry changes it.
       win16::Scroll(kScaleBar, SB_LINEUP), Expect([] {
         // A line up lowers the value by one, from the corrected 1620 to 1619.
         EXPECT_EQ(Control(driver::kScaleControl).value, 1619);
         EXPECT_EQ(Text(kCorrectionNoticeText), kNotice);
       }),
       win16::Type(kScaleEdit, "500"), win16::Focus(kResolutionEdit), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).value, 500);
         EXPECT_EQ(Text(kScaleEdit), "500");
         EXPECT_EQ(BarPosition(kScaleBar), 500);
         EXPECT_EQ(Text(kCorrectionNoticeText), "");
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, TypedEntriesAreConvertedByTheHostThenClamped) {
  struct Case {
    const char* typed;
    INT16 taken;
    // True when the clamp changed the converted number. "77abc" stops at the letter and gives 77,
    // which lies in 2..1620, so no notice is due; "1" converts well but is raised to 2, so one is.
    bool corrected;
  };
  const Case cases[] = {
      {"250", 250, false},  {"2", 2, false},    {"1", 2, true},
      {"-200", 2, true},    {"abc", 2, true},    // not a number: HOSTATOI gives 0
      {"77abc", 77, false}, {"  300", 2, true},  // the host reads no blank before the digits
      {"+300", 2, true},                         // nor a plus sign
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    // Each entry gets a dialog of its own, so a notice shown for the case before cannot satisfy
    // the check.
    Run({win16::Type(kScaleEdit, c.typed), win16::Focus(kResolutionEdit), Expect([&] {
           EXPECT_EQ(Control(driver::kScaleControl).value, c.taken);
           EXPECT_EQ(Text(kScaleEdit), std::to_string(c.taken)) << "the field shows the number as taken";
           EXPECT_EQ(Text(kCorrectionNoticeText), c.corrected ? kNotice : "");
         }),
         win16::Click(IDCANCEL)});
  }
}

// Numbers past 16 bits saturate in the host's conversion, so they are corrected to the nearer limit
// with the notice, like any other value out of range; wrapped, 66000 would pass as 464.
TEST_F(ControlDialogTest, TypedNumbersPastSixteenBitsAreCorrectedToTheNearerLimit) {
  struct Case {
    INT16 edit;
    // The field that takes the focus, so that the typed entry is handed in.
    INT16 other;
    driver::ControlIndex control;
    const char* typed;
    INT16 taken;
  };
  // Most of these would give another result if the number were cut to 16 bits. 65538 would become
  // 2 and 65636 would become 100, both accepted without a notice; 32768 would become -32768 and
  // end at the minimum instead of the maximum. 4294967396 does the same for a cut to 32 bits,
  // which leaves 100.
  const Case cases[] = {
      {kScaleEdit, kResolutionEdit, driver::kScaleControl, "66000", 1620},
      {kScaleEdit, kResolutionEdit, driver::kScaleControl, "70000", 1620},
      {kScaleEdit, kResolutionEdit, driver::kScaleControl, "99999", 1620},
      {kScaleEdit, kResolutionEdit, driver::kScaleControl, "-99999", 2},
      {kScaleEdit, kResolutionEdit, driver::kScaleControl, "65538", 1620},
      {kScaleEdit, kResolutionEdit, driver::kScaleControl, "32768", 1620},
      {kResolutionEdit, kScaleEdit, driver::kResolutionControl, "65836", 300},
      {kResolutionEdit, kScaleEdit, driver::kResolutionControl, "65636", 300},
      {kResolutionEdit, kScaleEdit, driver::kResolutionControl, "-65436", 38},
      {kResolutionEdit, kScaleEdit, driver::kResolutionControl, "4294967396", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " into " + std::to_string(c.edit));
    Run({win16::Type(c.edit, c.typed), win16::Focus(c.other), Expect([&] {
           EXPECT_EQ(Control(c.control).value, c.taken);
           EXPECT_EQ(Text(c.edit), std::to_string(c.taken));
           EXPECT_EQ(Text(kCorrectionNoticeText), kNotice);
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
    // The position sent along with the code; it matters only for the two thumb codes and is 0 in
    // the other cases.
    INT16 thumb;
    INT16 expected;
  };
  constexpr WORD kSettings = driver::kSettingsDialogId;
  constexpr WORD kMore = driver::kMoreDialogId;
  // Up means towards the minimum. A line is 1; a page is 10 for scale and resolution but 1 for
  // brightness. The sum is clamped afterwards: a page up from 5 gives -5 and ends at 2, a page
  // down from 1615 gives 1625 and ends at 1620. Top and bottom jump to the limits, and the end of
  // a scroll changes nothing.
  const Case cases[] = {
      {"scale line up", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_LINEUP, 0, 99},
      {"scale line down", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_LINEDOWN, 0, 101},
      {"scale page up", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_PAGEUP, 0, 90},
      {"scale page down", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_PAGEDOWN, 0, 110},
      {"scale thumb position", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_THUMBPOSITION, 777,
       777},
      {"scale thumb track", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_THUMBTRACK, 5, 5},
      {"scale thumb beyond maximum", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_THUMBPOSITION,
       3000, 1620},
      {"scale top", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_TOP, 0, 2},
      {"scale bottom", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_BOTTOM, 0, 1620},
      {"scale end scroll", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 100, SB_ENDSCROLL, 0, 100},
      {"scale page up at minimum", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 5, SB_PAGEUP, 0, 2},
      {"scale page down near maximum", kSettings, driver::kScaleControl, kScaleBar, kScaleEdit, 1615, SB_PAGEDOWN, 0,
       1620},
      {"resolution line up at minimum", kSettings, driver::kResolutionControl, kResolutionBar, kResolutionEdit, 38,
       SB_LINEUP, 0, 38},
      {"resolution page down", kSettings, driver::kResolutionControl, kResolutionBar, kResolutionEdit, 100, SB_PAGEDOWN,
       0, 110},
      {"brightness page down", kMore, driver::kBrightnessControl, kBrightnessBar, kBrightnessEdit, 0, SB_PAGEDOWN, 0,
       1},
      {"brightness line up", kMore, driver::kBrightnessControl, kBrightnessBar, kBrightnessEdit, 0, SB_LINEUP, 0, -1},
      {"contrast page up", kMore, driver::kContrastControl, kContrastBar, kContrastEdit, -127, SB_PAGEUP, 0, -127},
      {"contrast bottom", kMore, driver::kContrastControl, kContrastBar, kContrastEdit, 0, SB_BOTTOM, 0, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Control(c.control).value = c.start;
    // The brightness and contrast controls belong to the second template, which is run with the
    // driver's own procedure; the test's procedure binds only the controls of the settings
    // template.
    const DLGPROC procedure = c.templateId == kMore ? &MOREDLGPROC : &DescriptorDialogProc;
    fakes::RunDialog(instance, c.templateId, procedure,
                     {win16::Scroll(c.bar, c.code, c.thumb), Expect([&] {
                        // All three are checked because a scroll has to store the number, move the
                        // bar and rewrite the field; a missed step would leave them apart.
                        EXPECT_EQ(Control(c.control).value, c.expected);
                        EXPECT_EQ(BarPosition(c.bar), c.expected);
                        EXPECT_EQ(Text(c.edit), std::to_string(c.expected));
                      }),
                      win16::Click(IDCANCEL)});
  }
}

TEST_F(ControlDialogTest, EndScrollRewritesTheFieldFromTheBarsPosition) {
  // The text is overwritten behind the descriptor's back, so the field can only return to "100" if
  // the end of the scroll writes it again.
  Run({Expect([] { SetDlgItemText(Dialog(), kScaleEdit, "garbage"); }), win16::Scroll(kScaleBar, SB_ENDSCROLL),
       Expect([] {
         EXPECT_EQ(Text(kScaleEdit), "100");
         // No user action makes a code above 8; such a message acts as the end of a scroll.
         SetDlgItemText(Dialog(), kScaleEdit, "garbage");
         // The position 500 lies within the range, so the value would change if this code were
         // taken for a thumb movement. The 1 says that the message was claimed.
         EXPECT_EQ(driver::HandleScroll(Dialog(), 9, 500, GetDlgItem(Dialog(), kScaleBar)), 1);
         EXPECT_EQ(Control(driver::kScaleControl).value, 100);
         EXPECT_EQ(Text(kScaleEdit), "100");
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, MinimumAboveMaximumWinsForEveryScrollCode) {
  // Relies on the scroll codes being consecutive, from SB_LINEUP as 0 to SB_ENDSCROLL as 8.
  for (WORD code = SB_LINEUP; code <= SB_ENDSCROLL; ++code) {
    SCOPED_TRACE(code);
    Control(driver::kScaleControl).minimum = 5;
    Control(driver::kScaleControl).maximum = 3;
    // No number satisfies both limits, so the order of the clamp decides. Cutting the thumb's 4 to
    // 3 and then raising it to 5 gives the expected 5; raising first and cutting last would give
    // 3.
    Run({win16::Scroll(kScaleBar, code, 4), Expect([] {
           EXPECT_EQ(Control(driver::kScaleControl).value, 5);
           EXPECT_EQ(Text(kScaleEdit), "5");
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
  // A page of 10 from 32767 gives 32777, which fits only a wider type; stored in 16 bits before
  // the clamp, it would come out as -32759.
  Run({win16::Scroll(kScaleBar, SB_PAGEDOWN), Expect([] { EXPECT_EQ(Control(driver::kScaleControl).value, 32767); }),
       win16::Scroll(kScaleBar, SB_TOP), win16::Scroll(kScaleBar, SB_LINEUP),
       Expect([] { EXPECT_EQ(Control(driver::kScaleControl).value, -32768); }), win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, FormatsAreReadOnceForTheLifeOfTheModuleEvenAcrossDialogs) {
  // Both dialogs are opened and closed once, so that the controls of both have been bound before
  // their formats are changed.
  Run({win16::Click(IDCANCEL)});
  RunMore({win16::Click(IDCANCEL)});
  // Formats changed after the first binding stand: a later dialog does not read its controls again.
  std::strcpy(Control(driver::kScaleControl).valueFormat, "[%d]");
  std::strcpy(Control(driver::kScaleControl).labelFormat, "S %d-%d");
  std::strcpy(Control(driver::kBrightnessControl).labelFormat, "B %d/%d");
  Run({Expect([] {
         EXPECT_EQ(Text(kScaleEdit), "[100]");
         EXPECT_EQ(Text(kScaleLabel), "S 2-1620");
       }),
       win16::Scroll(kScaleBar, SB_LINEDOWN), Expect([] { EXPECT_EQ(Text(kScaleEdit), "[101]"); }),
       win16::Click(IDCANCEL)});
  RunMore({Expect([] { EXPECT_EQ(Text(kBrightnessLabel), "B -127/127"); }), win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, ControlTextsThatAreNotFormatsPrintSafely) {
  // Whatever text the template carries becomes the format; a text conversion without a text
  // argument prints nothing, and the output stays within the control's buffer.
  std::strcpy(Control(driver::kScaleControl).valueFormat, "%d %s %d");
  std::memset(Control(driver::kScaleControl).labelFormat, 'L', 79);
  // The memset writes letters only, so the terminator is set by hand; 79 letters and the zero take
  // 80 bytes.
  Control(driver::kScaleControl).labelFormat[79] = '\0';
  Run({Expect([] {
         EXPECT_EQ(Text(kScaleEdit), "100  ");
         EXPECT_EQ(Text(kScaleLabel), std::string(79, 'L'));
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, CheckBoxesToggleOnAnyNotification) {
  // The descriptor's value and the check mark are tested together, because the handler has to
  // change both on each toggle.
  Run({win16::Click(kInverseCheckBox), Expect([] {
         EXPECT_EQ(Control(driver::kInverseControl).value, 1);
         EXPECT_EQ(IsDlgButtonChecked(Dialog(), kInverseCheckBox), 1u);
         EXPECT_EQ(Control(driver::kMirrorControl).value, 0) << "only the clicked box";
       }),
       win16::Click(kInverseCheckBox), Expect([] {
         EXPECT_EQ(Control(driver::kInverseControl).value, 0);
         EXPECT_EQ(IsDlgButtonChecked(Dialog(), kInverseCheckBox), 0u);
         // Not a click at all: the box still toggles.
         EXPECT_EQ(driver::HandleControlCommand(Dialog(), kMirrorCheckBox, 0, 0x1234), 1);
         EXPECT_EQ(Control(driver::kMirrorControl).value, 1);
         EXPECT_EQ(IsDlgButtonChecked(Dialog(), kMirrorCheckBox), 1u);
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, ModeComboTakesOnlySelectionChanges) {
  Run({Expect([] {
         EXPECT_EQ(SendDlgItemMessage(Dialog(), kScanModeCombo, CB_GETCOUNT, 0, LPARAM{0}), 6);
         EXPECT_EQ(SendDlgItemMessage(Dialog(), kScanModeCombo, CB_GETCURSEL, 0, LPARAM{0}), 0);
       }),
       win16::Pick(kScanModeCombo, 5), Expect([] {
         // The value is one of the driver's string constants for the mode, here the one for the
         // sixth entry of the list.
         EXPECT_EQ(Control(driver::kModeControl).value, driver::kStringGrayscale) << "Grayscale";
         // Other notifications of the combo box are still claimed with 1, though they change
         // nothing. Edit fields differ: there an unused notification returns 0.
         EXPECT_EQ(driver::HandleControlCommand(Dialog(), kScanModeCombo, 0, 7 /* not CBN_SELCHANGE */), 1);
         EXPECT_EQ(Control(driver::kModeControl).value, driver::kStringGrayscale);
       }),
       win16::Pick(kScanModeCombo, 0),
       Expect([] { EXPECT_EQ(Control(driver::kModeControl).value, driver::kStringLineArt); }), win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, FillComboBoxAddsTheSixModeNamesAfresh) {
  Run({Expect([] {
         const HWND dialog = Dialog();
         // WM_INITDIALOG has filled the list already, so this is the second time. Without emptying
         // it first, the count below would be 12.
         EXPECT_EQ(driver::FillComboBox(dialog, Control(driver::kModeControl)), 6);
         EXPECT_EQ(SendDlgItemMessage(dialog, kScanModeCombo, CB_GETCOUNT, 0, LPARAM{0}), 6) << "emptied first";
         const char* names[] = {"Line Art",
                                "Halftone: 8x8 Fatting",
                                "Halftone: 4x4 Fatting",
                                "Halftone: 4x4 Bayer",
                                "Halftone: 4x4 Vertical",
                                "Grayscale"};
         for (int i = 0; i < 6; ++i) {
           // CB_GETLBTEXT copies the entry without being told the buffer's size, so the buffer has
           // to be longer than any of the names.
           char text[80] = {};
           SendDlgItemMessage(dialog, kScanModeCombo, CB_GETLBTEXT, static_cast<WPARAM>(i), static_cast<void*>(text));
           EXPECT_STREQ(text, names[i]);
           EXPECT_EQ(driver::State().controls.modeValueTable[i], i);
         }
         // The way from a stored value back to the list: this constant names the fourth entry, so
         // the selection must be index 3.
         Control(driver::kModeControl).value = driver::kStringHalftone4x4Bayer;
         driver::SelectComboItem(dialog, Control(driver::kModeControl));
         EXPECT_EQ(SendDlgItemMessage(dialog, kScanModeCombo, CB_GETCURSEL, 0, LPARAM{0}), 3);
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, UndescribedControlsAndOtherEditNotificationsAreLeftToTheDialog) {
  Run({Expect([] {
         const HWND dialog = Dialog();
         EXPECT_EQ(driver::HandleControlCommand(dialog, kPrescanButton, 0, BN_CLICKED), 0);
         // The scale field does have a descriptor, yet gaining the focus or a change while typing
         // is not taken. A half-typed number would otherwise be corrected under the user's hands.
         EXPECT_EQ(driver::HandleControlCommand(dialog, kScaleEdit, 0, EN_CHANGE), 0);
         EXPECT_EQ(driver::HandleControlCommand(dialog, kScaleEdit, 0, EN_SETFOCUS), 0);
         // The bar is looked up by its window, so a button without a descriptor and the window 0
         // both give 0.
         EXPECT_EQ(driver::HandleScroll(dialog, SB_LINEDOWN, 0, GetDlgItem(dialog, kPrescanButton)), 0);
         EXPECT_EQ(driver::HandleScroll(dialog, SB_LINEDOWN, 0, 0), 0) << "no window";
         // A described control that is no scroll bar is claimed but not changed.
         EXPECT_EQ(driver::HandleScroll(dialog, SB_LINEDOWN, 0, GetDlgItem(dialog, kAutoBackgroundCheckBox)), 1);
         EXPECT_EQ(Control(driver::kAutoBackgroundControl).value, 0);
         EXPECT_EQ(Control(driver::kScaleControl).value, 100);
       }),
       win16::Click(IDCANCEL)});
}

TEST_F(ControlDialogTest, ScrollGroupWithAValueTableKeepsTheBarForValuesBetweenEntries) {
  // The descriptor refers to this array and makes no copy here, so the array must outlive the
  // dialog run below.
  INT16 table[] = {10, 20, 40, 80, 160};
  ControlDescriptor& scale = Control(driver::kScaleControl);
  scale.valueTable = table;
  // With a value table the limits and the position are indexes, not values. Position 7 is cut to
  // the last index, 4, which stands for 160, and the label shows the table's first and last
  // entries, 10 and 160.
  scale.minimum = 0;
  scale.maximum = 4;
  scale.position = 7;
  Run({Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).position, 4) << "clamped";
         EXPECT_EQ(Text(kScaleLabel), "Scale/&Zoom (10..160)");
         EXPECT_EQ(Text(kScaleEdit), "160");
       }),
       win16::Type(kScaleEdit, "50"), win16::Focus(kResolutionEdit), Expect([] {
         // 50 lies within 10..160, so it is accepted without a notice. No entry equals it, so the
         // bar has no place for it and stays at index 4.
         EXPECT_EQ(Control(driver::kScaleControl).value, 50);
         EXPECT_EQ(Control(driver::kScaleControl).position, 4);
         EXPECT_EQ(BarPosition(kScaleBar), 4);
         EXPECT_EQ(Text(kCorrectionNoticeText), "");
       }),
       win16::Type(kScaleEdit, "20"), win16::Focus(kResolutionEdit), Expect([] {
         EXPECT_EQ(Control(driver::kScaleControl).position, 1);
         EXPECT_EQ(BarPosition(kScaleBar), 1);
       }),
       win16::Type(kScaleEdit, "5"), win16::Focus(kResolutionEdit), Expect([] {
         // 5 is below the smallest entry, so it is corrected to 10, which is index 0.
         EXPECT_EQ(Control(driver::kScaleControl).value, 10);
         EXPECT_EQ(Control(driver::kScaleControl).position, 0);
         EXPECT_EQ(Text(kCorrectionNoticeText), kNotice);
       }),
       win16::Scroll(kScaleBar, SB_PAGEDOWN), Expect([] {
         // The page moves the index, not the value: from 0 it runs past the end and stops at 4.
         EXPECT_EQ(Control(driver::kScaleControl).position, 4);
         EXPECT_EQ(Control(driver::kScaleControl).value, 160);
         EXPECT_EQ(Text(kScaleEdit), "160");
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
  // The kind alone decides which windows belong to a group. Treated as a radio group, the scale
  // descriptor loses its edit field from the set, and a kind that is not known touches no window.
  const Case cases[] = {
      {"scroll group",
       driver::kScaleControl,
       0,
       {kScaleBar, kScaleLabel, kScaleEdit},
       {kResolutionBar, kResolutionLabel, kResolutionEdit}},
      {"combo box", driver::kModeControl, 0, {kScanModeCombo, kScanModeLabel}, {kAutoBackgroundCheckBox}},
      {"check box", driver::kAutoBackgroundControl, 0, {kAutoBackgroundCheckBox}, {kInverseCheckBox}},
      {"radio group", driver::kScaleControl, driver::kRadioGroup, {kScaleBar, kScaleLabel}, {kScaleEdit}},
      {"unknown kind", driver::kScaleControl, 6, {}, {kScaleBar, kScaleLabel, kScaleEdit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run({Expect([&] {
           // A copy, so that a changed kind does not stay behind in the driver's own descriptor.
           ControlDescriptor d = Control(c.control);
           if (c.kind != 0) d.kind = c.kind;
           driver::EnableControlGroup(Dialog(), d, FALSE);
           for (INT16 id : c.affected) EXPECT_FALSE(fakes::Enabled(id)) << id;
           // Checked while the group is disabled; after it is enabled again, these would pass even
           // if the call had reached too far.
           for (INT16 id : c.untouched) EXPECT_TRUE(fakes::Enabled(id)) << id;
           driver::EnableControlGroup(Dialog(), d, TRUE);
           for (INT16 id : c.affected) EXPECT_TRUE(fakes::Enabled(id)) << id;
         }),
         win16::Click(IDCANCEL)});
  }
}

}  // namespace
