/*
 * Runs the settings dialog against a fake scanner and checks the exact command traffic, the
 * message boxes and the driver's state. A test hands RunSettings a list of steps that play in
 * order while the dialog is open: user input, box answers and Expect checks. Opening the dialog
 * resets the scanner and reads its limits into the control descriptors. Scroll notifications then
 * carry control values into CurrentSettings and on to the scanner. Tests of a single change
 * therefore call ClearCommands in an early step, so that the start-up traffic stays out of the
 * comparison.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/data_segment.h"
#include "driver/link/device_channel.h"
#include "driver/settings/scan_settings.h"
#include "driver/ui/control_operations.h"
#include "tests/fakes/dialog_runner.h"
#include "tests/fakes/settings_dialog_fixture.h"
#include "win16/kernel/dos/device_map.h"
#include "win16/messages.h"
#include "win16/user/message_box.h"
#include "win16/user/user.h"

namespace {

using driver::Control;
using driver::CurrentSettings;
using driver::kResolutionBar;
using driver::kResolutionEdit;
using driver::kResolutionLabel;
using driver::kScaleBar;
using driver::kScaleEdit;
using CommandList = std::vector<std::string>;
using win16::Answer;
using win16::Click;
using win16::Expect;
using win16::Scroll;

// The reset comes first, then a lower (L) and an upper (H) inquiry for each control: 10317
// brightness, 10316 contrast, 10323 resolution, 10310 scale. Tests compare whole lists, so the
// order counts. A test whose reset never arrives skips the first element.
const CommandList kRangeInquiries{"E",        "*s10317L", "*s10317H", "*s10316L", "*s10316H",
                                  "*s10323L", "*s10323H", "*s10310L", "*s10310H"};

// One setting as the scanner sees it: the command, then the inquiry whose answer tells whether it
// was accepted. Settings("R", 101) gives "*a101R", "*s257E". The letters R and S carry the
// resolution, E and F the scale.
CommandList Settings(const std::string& letter, int value) {
  const std::string command = "*a" + std::to_string(value) + letter;
  return {command, "*s257E"};
}

// Joins the parts in the order given, so that an expected exchange can be written as pairs and
// still be compared as one flat list.
CommandList Concat(std::initializer_list<CommandList> parts) {
  CommandList all;
  for (const CommandList& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Adds readers for the box log and for the ranges held by the scroll bars themselves, which can
// differ from the ranges in the driver's descriptors.
class SettingsDeviceTest : public fakes::DialogTest {
 protected:
  // Texts in the order the boxes appeared. Comparing the full list also proves that no further box
  // came up.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : win16::MessageBoxLog()) texts.push_back(box.text);
    return texts;
  }
  // Asks the bar control and not the descriptor. The bar is looked up in the open dialog, so call
  // this from an Expect step, not after RunSettings has returned.
  INT16 ScrollMinimum(INT16 id) const {
    INT16 minimum = 0, maximum = 0;
    GetScrollRange(GetDlgItem(fakes::Dialog(), id), SB_CTL, &minimum, &maximum);
    return minimum;
  }
  INT16 ScrollMaximum(INT16 id) const {
    INT16 minimum = 0, maximum = 0;
    GetScrollRange(GetDlgItem(fakes::Dialog(), id), SB_CTL, &minimum, &maximum);
    return maximum;
  }
};

TEST_F(SettingsDeviceTest, StartResetsTheScannerAndAsksTheEightLimitsInOrder) {
  RunSettings({Expect([&] { EXPECT_EQ(Commands(), kRangeInquiries); }), Click(IDCANCEL)});
}

TEST_F(SettingsDeviceTest, LimitsReachTheDescriptorsAndShowFromTheNextBindingOn) {
  // 10316L, 10316H and 10310L are left out on purpose. They stand for limits the scanner answers
  // with 0, and the driver must then keep its own: -127 and 127 for contrast, 2 for the lower
  // scale bound.
  scanner.limits = {{"10317L", -100}, {"10317H", 100}, {"10323L", 50}, {"10323H", 600}, {"10310H", 800}};
  RunSettings({Expect([&] {
                 // The bars were bound before the inquiries.
                 EXPECT_EQ(ScrollMinimum(kResolutionBar), 38);
                 EXPECT_EQ(ScrollMaximum(kResolutionBar), 300);
                 EXPECT_EQ(fakes::Text(kResolutionLabel), "Reso&lution (38..300)");
               }),
               Click(IDCANCEL)});
  // The descriptors are read after the dialog has closed. They belong to the driver's state and
  // outlive the dialog, which is how the second run below gets its ranges.
  const auto& d = driver::State().controls.descriptors;
  EXPECT_EQ(d[driver::kBrightnessControl].minimum, -100);
  EXPECT_EQ(d[driver::kBrightnessControl].maximum, 100);
  EXPECT_EQ(d[driver::kContrastControl].minimum, -127) << "a 0 answer keeps the limit";
  EXPECT_EQ(d[driver::kContrastControl].maximum, 127);
  EXPECT_EQ(d[driver::kResolutionControl].minimum, 50);
  EXPECT_EQ(d[driver::kResolutionControl].maximum, 600);
  EXPECT_EQ(d[driver::kScaleControl].minimum, 2);
  EXPECT_EQ(d[driver::kScaleControl].maximum, 800);
  // The scale bounds are held a second time in the dialog's own state, and both copies must agree.
  EXPECT_EQ(driver::State().settingsDialog.scaleRange.lower, 2);
  EXPECT_EQ(driver::State().settingsDialog.scaleRange.upper, 800);

  // The second run binds its bars from the descriptors the first one left behind, so bar and label
  // now show 50..600 in place of 38..300.
  RunSettings({Expect([&] {
                 EXPECT_EQ(ScrollMinimum(kResolutionBar), 50);
                 EXPECT_EQ(ScrollMaximum(kResolutionBar), 600);
                 EXPECT_EQ(fakes::Text(kResolutionLabel), "Reso&lution (50..600)");
                 EXPECT_EQ(ScrollMaximum(kScaleBar), 800);
               }),
               Click(IDCANCEL)});
}

TEST_F(SettingsDeviceTest, AFailedResetIsReportedAndTheLimitsAreReadAllTheSame) {
  // Makes the reset fail, as it is the first write of the dialog.
  device->Fail(fakes::DeviceCallKind::Write);
  // Retry is answered, yet the reset is not sent again: the expected list holds no "E", only the
  // error clearing and the inquiries.
  RunSettings({Answer(IDRETRY), Expect([&] {
                 EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error performing Reset command."});
                 // The report clears the scanner's error, then the inquiries follow.
                 CommandList expected{"*oE"};
                 // Starts one past the beginning because the failed reset never reached the
                 // scanner's command list.
                 expected.insert(expected.end(), kRangeInquiries.begin() + 1, kRangeInquiries.end());
                 EXPECT_EQ(Commands(), expected);
               }),
               Click(IDCANCEL)});
}

// One line step takes the resolution from 100 to 101. The driver sends the resolution pair, asks
// for the scale limits again, since they can depend on the resolution, and then sends the scale
// pair.
TEST_F(SettingsDeviceTest, AResolutionChangeSendsResolutionAndScaleAtOnce) {
  RunSettings({Expect([&] { ClearCommands(); }), Scroll(kResolutionBar, SB_LINEDOWN), Expect([&] {
                 EXPECT_EQ(Commands(), Concat({Settings("R", 101),
                                               Settings("S", 101),
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 100),
                                               Settings("F", 100)}))
                     << "the bar's closing SB_ENDSCROLL changes nothing and sends nothing";
                 EXPECT_EQ(CurrentSettings().resolution, 101);
                 EXPECT_EQ(fakes::Text(kResolutionEdit), "101");
               }),
               Click(IDCANCEL)});
}

// A page step is ten, so the scale goes from 100 to 110. The unchanged resolution of 100 is sent
// in front of it, in the same order as for a resolution change.
TEST_F(SettingsDeviceTest, AScaleChangeSendsTheResolutionPairToo) {
  RunSettings({Expect([&] { ClearCommands(); }), Scroll(kScaleBar, SB_PAGEDOWN), Expect([&] {
                 EXPECT_EQ(Commands(), Concat({Settings("R", 100),
                                               Settings("S", 100),
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 110),
                                               Settings("F", 110)}));
                 EXPECT_EQ(CurrentSettings().scale, 110);
               }),
               Click(IDCANCEL)});
}

TEST_F(SettingsDeviceTest, ANotificationThatChangesNothingSendsNothingAndStillUpdatesThePage) {
  // The host's calls are cleared along with the commands, so that only those caused by the one
  // notification are compared.
  RunSettings({Expect([&] {
                 ClearCommands();
                 host->ClearCalls();
               }),
               Scroll(kResolutionBar, SB_ENDSCROLL), Expect([&] {
                 EXPECT_TRUE(Commands().empty());
                 EXPECT_EQ(fakes::DialogHostCalls(host->CallNames()),
                           (std::vector<std::string>{"HOSTUPDATEPAGE", "HOSTDEFDLGPROC"}));
               }),
               Click(IDCANCEL)});
}

// Both bounds are 100 from the start-up inquiries on, which leaves the scale nothing to choose
// from. Not only the scale pair is dropped but also the two limit inquiries before it.
TEST_F(SettingsDeviceTest, EqualScaleBoundsSendNoScalePair) {
  scanner.limits = {{"10310L", 100}, {"10310H", 100}};
  RunSettings({Expect([&] { ClearCommands(); }), Scroll(kResolutionBar, SB_LINEDOWN), Expect([&] {
                 EXPECT_EQ(Commands(), Concat({Settings("R", 101), Settings("S", 101)}));
               }),
               Click(IDCANCEL)});
}

TEST_F(SettingsDeviceTest, ANarrowedScaleRangeSendsTheScaleAsItStoodBeforeTheClamp) {
  // The limit changes only after start-up, so the dialog opens with a scale of 100 that is still
  // allowed. The new lower bound is first seen by the inquiry inside the resolution change. That
  // round still sends 100, then the control is clamped to 150.
  RunSettings({Expect([&] {
                 ClearCommands();
                 scanner.limits = {{"10310L", 150}};  // the higher resolution allows no less than 150 %
               }),
               Scroll(kResolutionBar, SB_LINEDOWN), Expect([&] {
                 // The closing SB_ENDSCROLL finds the clamped scale and sends it.
                 EXPECT_EQ(Commands(), Concat({Settings("R", 101),
                                               Settings("S", 101),
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 100),
                                               Settings("F", 100),
                                               Settings("R", 101),
                                               Settings("S", 101),
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 150),
                                               Settings("F", 150)}));
                 EXPECT_EQ(CurrentSettings().scale, 150);
                 EXPECT_EQ(Control(driver::kScaleControl).minimum, 150);
                 EXPECT_EQ(fakes::BarPosition(kScaleBar), 150);
               }),
               Click(IDCANCEL)});
}

// Leaving the edit field updates the descriptor and the bar only. CurrentSettings and the scanner
// follow with the next scroll notification, even an SB_ENDSCROLL that moves nothing, because it
// finds control value 200 against setting 100.
TEST_F(SettingsDeviceTest, ATypedResolutionWaitsForTheNextScrollNotification) {
  RunSettings({Expect([&] { ClearCommands(); }), win16::Type(kResolutionEdit, "200"), win16::Focus(kScaleBar),
               Expect([&] {
                 EXPECT_EQ(Control(driver::kResolutionControl).value, 200);
                 EXPECT_EQ(fakes::BarPosition(kResolutionBar), 200);
                 EXPECT_EQ(CurrentSettings().resolution, 100);
                 EXPECT_TRUE(Commands().empty());
               }),
               Scroll(kResolutionBar, SB_ENDSCROLL), Expect([&] {
                 EXPECT_EQ(CurrentSettings().resolution, 200);
                 ASSERT_FALSE(Commands().empty());
                 EXPECT_EQ(Commands()[0], "*a200R");
               }),
               Click(IDCANCEL)});
}

// Going from an edit field straight to a scroll bar hands the typed text in first: the bar takes the
// focus with the press, so the field's EN_KILLFOCUS comes before the scroll notifications.
TEST_F(SettingsDeviceTest, ATypedValueReachesTheScannerWhenTheUserScrollsNext) {
  // The typed 500 is in the control before the line step is applied, so the step gives 501. The
  // 500 itself is never sent.
  RunSettings({Expect([&] { ClearCommands(); }), win16::Type(kScaleEdit, "500"), Scroll(kScaleBar, SB_LINEDOWN),
               Expect([&] {
                 EXPECT_EQ(Control(driver::kScaleControl).value, 501) << "one line step up from the typed 500";
                 EXPECT_EQ(CurrentSettings().scale, 501);
                 EXPECT_EQ(fakes::Text(kScaleEdit), "501");
                 EXPECT_EQ(Commands(), Concat({Settings("R", 100),
                                               Settings("S", 100),
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 501),
                                               Settings("F", 501)}));
                 ClearCommands();
               }),
               win16::Type(kScaleEdit, "700"), Scroll(kResolutionBar, SB_LINEDOWN), Expect([&] {
                 EXPECT_EQ(CurrentSettings().scale, 700) << "typed into the scale, then scrolled the resolution";
                 EXPECT_EQ(CurrentSettings().resolution, 101);
                 EXPECT_EQ(Commands(), Concat({Settings("R", 101),
                                               Settings("S", 101),
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 700),
                                               Settings("F", 700)}));
               }),
               Click(IDCANCEL)});
}

// The scale is captured inside the host's scan callback, the moment at which the settings have to
// be right. After the typed 500 only the resolution bar is moved, and OK must still scan with 500.
TEST_F(SettingsDeviceTest, ATypedValueThenAScrollOfTheOtherBarIsWhatTheScanRunsWith) {
  INT16 scaleAtScan = 0;
  host->onScan = [&](HWND, FARADDR) {
    scaleAtScan = CurrentSettings().scale;
    return INT16{0};
  };
  RunSettings({win16::Type(kScaleEdit, "500"), Scroll(kResolutionBar, SB_LINEDOWN), Click(IDOK)});
  EXPECT_EQ(scaleAtScan, 500);
}

// Each of the four commands is tried once and gets its own box and its own "*oE". Retry and Cancel
// are answered in turn to show that neither resends a command or stops the ones that follow.
TEST_F(SettingsDeviceTest, FailedSettingsAreReportedEachAndTheValuesStay) {
  RunSettings({Expect([&] {
                 ClearCommands();
                 scanner.status = 1;  // every setting command is refused
               }),
               Scroll(kResolutionBar, SB_LINEDOWN), Answer(IDRETRY), Answer(IDCANCEL), Answer(IDRETRY),
               Answer(IDCANCEL), Expect([&] {
                 EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                                           "Error setting scan resolution.", "Error setting scan resolution.",
                                           "Error setting scan scale factor.", "Error setting scan scale factor."}));
                 for (const auto& box : win16::MessageBoxLog()) EXPECT_EQ(box.owner, fakes::Dialog());
                 EXPECT_EQ(Commands(), Concat({Settings("R", 101),
                                               {"*oE"},
                                               Settings("S", 101),
                                               {"*oE"},
                                               {"*s10310L", "*s10310H"},
                                               Settings("E", 100),
                                               {"*oE"},
                                               Settings("F", 100),
                                               {"*oE"}}));
                 // A refused value stays in the settings. The closing SB_ENDSCROLL therefore finds
                 // no difference and sends nothing more.
                 EXPECT_EQ(CurrentSettings().resolution, 101);
                 // The scanner accepts commands again before the dialog is left.
                 scanner.status = 0;
               }),
               Click(IDCANCEL)});
}

TEST_F(SettingsDeviceTest, AChannelThatCannotBeOpenedSendsNothing) {
  RunSettings({Expect([&] {
                 // The channel opened at start-up is closed first, so that the next change has to
                 // open the device again and meets the empty mapping.
                 driver::CloseScannerDevice();
                 win16::MapDeviceToNothing("_DIRUV");
                 ClearCommands();
               }),
               Scroll(kResolutionBar, SB_LINEDOWN), Answer(IDCANCEL), Expect([&] {
                 // One box, where four refused commands would give four: without a channel the
                 // whole exchange is given up at once.
                 EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error opening the scanner device."});
                 EXPECT_TRUE(Commands().empty());
                 EXPECT_EQ(CurrentSettings().resolution, 101) << "kept, and sent with the next change";
               }),
               Click(IDCANCEL)});
}

}  // namespace
