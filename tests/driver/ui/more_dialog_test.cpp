/*
 * Runs MOREDLGPROC on scripted user input and checks what the dialog shows, what it leaves in the
 * brightness and contrast controls and what reaches the current settings. A scroll writes to the
 * control at once, OK copies the control values into the settings, and cancelling puts back the
 * values the controls had after opening. The Expect steps look at the open dialog, while the
 * checks after Run see the state it left behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/abi.h"
#include "driver/data_segment.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/driver_fixture.h"
#include "win16/messages.h"
#include "win16/user/input.h"
#include "win16/user/user.h"

namespace {

using driver::Control;
using driver::CurrentSettings;
using driver::kBrightnessBar;
using driver::kBrightnessEdit;
using driver::kBrightnessLabel;
using driver::kContrastBar;
using driver::kContrastEdit;
using driver::kContrastLabel;
using fakes::Text;
using win16::Expect;
using win16::ScriptInput;

// Settings and controls start with different numbers (11 and -22 against 5 and -6), so a check can
// tell which of the two a value came from.
class MoreDialogTest : public fakes::DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // Assigning the whole record has to come before the two single fields, or it would overwrite
    // them.
    CurrentSettings() = driver::DefaultSettings;
    CurrentSettings().brightness = 11;
    CurrentSettings().contrast = -22;
    Control(driver::kBrightnessControl).value = 5;
    Control(driver::kContrastControl).value = -6;
  }

  // Returns the dialog's result, 1 after OK and 0 after a cancel. The scripts passed here end with
  // a step that closes the dialog.
  INT16 Run(std::vector<ScriptInput::Step> steps) {
    return fakes::RunDialog(instance, driver::kMoreDialogId, &MOREDLGPROC, std::move(steps));
  }
};

TEST_F(MoreDialogTest, OpensWithBothGroupsBoundAndDecoratedAsKindThree) {
  const INT16 result = Run({Expect([] {
                              EXPECT_EQ(Text(kBrightnessLabel), "&Brightness (-127..127)");
                              // Shows 5, the control's value, and not the 11 held by the settings.
                              EXPECT_EQ(Text(kBrightnessEdit), "5");
                              EXPECT_EQ(fakes::BarPosition(kBrightnessBar), 5);
                              EXPECT_EQ(Text(kContrastLabel), "&Contrast (-127..127)");
                              EXPECT_EQ(Text(kContrastEdit), "-6");
                              EXPECT_EQ(fakes::BarPosition(kContrastBar), -6);
                            }),
                            win16::Click(IDOK)});
  EXPECT_EQ(result, 1);
  const auto decorate = host->CallsOf("HOSTDECORATEDLG");
  ASSERT_EQ(decorate.size(), 1u);
  EXPECT_EQ(decorate[0].args[1], instance);
  EXPECT_EQ(decorate[0].args[2], 3);
  const auto release = host->CallsOf("HOSTRELEASEDLG");
  ASSERT_EQ(release.size(), 1u) << "released when destroyed";
  // The release must name the same dialog handle that was decorated.
  EXPECT_EQ(release[0].args[0], decorate[0].args[0]);
}

TEST_F(MoreDialogTest, OkStoresTheScrolledValues) {
  // A page step moves by one, so two of them take brightness from 5 to 7. SB_TOP jumps to the
  // lower end of the range, which takes contrast from -6 to -127.
  const INT16 result = Run({win16::Scroll(kBrightnessBar, SB_PAGEDOWN), win16::Scroll(kBrightnessBar, SB_PAGEDOWN),
                            win16::Scroll(kContrastBar, SB_TOP), Expect([] {
                              EXPECT_EQ(Text(kBrightnessEdit), "7");
                              EXPECT_EQ(Text(kContrastEdit), "-127");
                              EXPECT_EQ(CurrentSettings().brightness, 11) << "nothing stored before OK";
                            }),
                            win16::Click(IDOK)});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(CurrentSettings().brightness, 7);
  EXPECT_EQ(CurrentSettings().contrast, -127);
}

TEST_F(MoreDialogTest, CancelEscapeAndCloseRestoreTheOpeningValues) {
  struct Case {
    const char* name;
    win16::UserAction cancel;
  };
  const Case cases[] = {{"Cancel", win16::Click(IDCANCEL)}, {"Escape", win16::Escape()}, {"Close", win16::Close()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, so that a failed restore in one does not spread into the next.
    Control(driver::kBrightnessControl).value = 5;
    Control(driver::kContrastControl).value = -6;
    const INT16 result =
        Run({win16::Scroll(kBrightnessBar, SB_BOTTOM), win16::Scroll(kContrastBar, SB_THUMBPOSITION, 40), Expect([] {
               // The scroll has already changed the controls while the dialog is open, so
               // cancelling must undo something: 127 goes back to 5 and 40 to -6.
               EXPECT_EQ(Control(driver::kBrightnessControl).value, 127);
               EXPECT_EQ(Control(driver::kContrastControl).value, 40);
             }),
             c.cancel});
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Control(driver::kBrightnessControl).value, 5);
    EXPECT_EQ(Control(driver::kContrastControl).value, -6);
    EXPECT_EQ(CurrentSettings().brightness, 11) << "the settings are untouched";
    EXPECT_EQ(CurrentSettings().contrast, -22);
  }
}

TEST_F(MoreDialogTest, ValuesOutsideTheRangeAreClampedAtOpeningAndCancelKeepsTheClampedOnes) {
  Control(driver::kBrightnessControl).value = 500;
  // The limits come from the control itself: with a maximum of 50, the value 90 is clamped to 50
  // and the label shows the shorter range.
  Control(driver::kContrastControl).maximum = 50;  // as a scanner may report it
  Control(driver::kContrastControl).value = 90;
  Run({Expect([] {
         EXPECT_EQ(Text(kBrightnessEdit), "127");
         EXPECT_EQ(Text(kContrastEdit), "50");
         EXPECT_EQ(Text(kContrastLabel), "&Contrast (-127..50)");
       }),
       win16::Scroll(kBrightnessBar, SB_TOP), win16::Escape()});
  // SB_TOP had moved brightness to -127. Escape returns it to 127 and not to 500, because the
  // opening value is remembered after clamping.
  EXPECT_EQ(Control(driver::kBrightnessControl).value, 127);
  EXPECT_EQ(Control(driver::kContrastControl).value, 50);
  EXPECT_EQ(driver::State().moreDialog.openingBrightness, 127);

  // The second run clamps at the lower end, -300 to -127, and OK stores that without a scroll.
  // Contrast still has the 50 left by the first run.
  Control(driver::kBrightnessControl).value = -300;
  Run({win16::Click(IDOK)});
  EXPECT_EQ(CurrentSettings().brightness, -127);
  EXPECT_EQ(CurrentSettings().contrast, 50);
}

TEST_F(MoreDialogTest, TypedNumbersAreNotTaken) {
  // Moving the focus away makes the edit field send its kill-focus notification, and even that
  // does not carry the typed number into the control. The later line step therefore counts from 5
  // to 6, not from 99.
  Run({win16::Type(kBrightnessEdit, "99"), win16::Focus(kContrastEdit), win16::Type(kContrastEdit, "-99"),
       win16::Focus(kBrightnessBar), Expect([] {
         EXPECT_EQ(Control(driver::kBrightnessControl).value, 5);
         EXPECT_EQ(Control(driver::kContrastControl).value, -6);
         EXPECT_EQ(Text(kBrightnessEdit), "99") << "the field keeps the typed text";
       }),
       // Until the next scroll notification of the group rewrites it.
       win16::Scroll(kBrightnessBar, SB_LINEDOWN), Expect([] { EXPECT_EQ(Text(kBrightnessEdit), "6"); }),
       win16::Click(IDOK)});
  EXPECT_EQ(CurrentSettings().brightness, 6);
  EXPECT_EQ(CurrentSettings().contrast, -6);
}

TEST_F(MoreDialogTest, LineArtWithAutomaticBackgroundDisablesBothGroups) {
  struct Case {
    INT16 mode;
    INT16 autoBackground;
    bool enabled;
  };
  // Only mode 0 with a nonzero autoBackground disables the groups. The value 7 counts as on just
  // like 1, and modes 1 and 5 ignore the flag.
  const Case cases[] = {{0, 0, true}, {0, 1, false}, {0, 7, false}, {1, 1, true}, {5, 1, true}, {3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " autoBackground " + std::to_string(c.autoBackground));
    CurrentSettings().mode = c.mode;
    CurrentSettings().autoBackground = c.autoBackground;
    Run({Expect([&] {
           for (INT16 id :
                {kBrightnessLabel, kBrightnessEdit, kBrightnessBar, kContrastLabel, kContrastEdit, kContrastBar})
             EXPECT_EQ(fakes::Enabled(id), c.enabled) << id;
           EXPECT_TRUE(fakes::Enabled(IDOK));
         }),
         win16::Click(IDOK)});
    // Disabling affects only the windows: the controls keep 5 and -6, and OK still copies them
    // over the settings.
    EXPECT_EQ(CurrentSettings().brightness, 5) << "OK stores the unchanged values";
    EXPECT_EQ(CurrentSettings().contrast, -6);
  }
}

TEST_F(MoreDialogTest, MessagesItDoesNotHandleReturnZero) {
  // Called directly, with no dialog behind the handle. A dialog procedure returns 0 to leave a
  // message to the default processing. The kill-focus notification, whose code Win16 passes in the
  // high word of lParam, is answered with 1 although the typed text is not taken.
  EXPECT_EQ(MOREDLGPROC(0, WM_SETTEXT, 0, 0), 0);
  EXPECT_EQ(MOREDLGPROC(0, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(MOREDLGPROC(0, WM_COMMAND, kBrightnessEdit, MAKELPARAM(0, EN_KILLFOCUS)), 1);
}

}  // namespace
