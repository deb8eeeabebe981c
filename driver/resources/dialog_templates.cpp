/*
 * Holds the driver's four dialogs as constant tables of controls and turns each into template
 * bytes on request. A table row gives a control's id, class, text, position, size and style; the
 * functions at the end add the caption, the dialog's own position, size and style, and the font,
 * and pass everything to BuildDialogTemplate. Row order is kept in the template, which makes it
 * the tab order. Texts with %d or %s go out unfilled.
 */
#include "driver/resources/dialog_templates.h"

#include "driver/resources/dialog_template_builder.h"
#include "driver/resources/resource_ids.h"
#include "win16/messages.h"
#include "win16/user/dialog_template.h"

namespace driver {
namespace {

using win16::kClassButton;
using win16::kClassComboBox;
using win16::kClassEdit;
using win16::kClassScrollBar;
using win16::kClassStatic;

// Positions and sizes are in dialog units, which the platform derives from the font, so another
// size or face rescales all four dialogs. The font is written only because each dialog's style has
// the DS_SETFONT bit, 0x40.
constexpr WORD kFontSize = 8;
constexpr const char* kFontFace = "Helv";

// In tab order; the host serves the controls that the driver never addresses (the parameter sets,
// the page size, the size texts and the page frame that holds its page window).
constexpr ControlSpec kSettingsControls[] = {
    {kParametersGroup, kClassButton, "Parameters", 4, 4, 106, 50, 0x50020007},
    {kParametersCombo, kClassComboBox, "Parameter Combo", 8, 16, 96, 56, 0x50200003},
    {kSaveParametersButton, kClassButton, "Sa&ve", 8, 33, 48, 16, 0x50010000},
    {kRemoveParametersButton, kClassButton, "&Remove", 56, 33, 48, 16, 0x50010000},
    {kAboutButton, kClassButton, "&About...", 124, 7, 72, 16, 0x50030000},
    {kMoreButton, kClassButton, "&More...", 124, 38, 72, 16, 0x50010000},
    {kScanModeLabel, kClassStatic, "Scan Mo&de", 4, 66, 95, 8, 0x50020000},
    {kScanModeCombo, kClassComboBox, "ScanModeCombo", 3, 75, 96, 56, 0x50210203},
    {kUnaddressedControl, kClassStatic, "Page se&ttings", 104, 66, 95, 8, 0x50020000},
    {kPageSizeCombo, kClassComboBox, "HalftoneCombo", 103, 75, 96, 56, 0x50210203},
    {kScaleLabel, kClassStatic, "Scale/&Zoom (%d..%d)", 4, 106, 86, 9, 0x50020000},
    {kScaleEdit, kClassEdit, "%d", 93, 105, 21, 11, 0x50810000},
    {kScaleBar, kClassScrollBar, "ResolutionScroll", 4, 116, 111, 9, 0x50010000},
    {kResolutionLabel, kClassStatic, "Reso&lution (%d..%d)", 5, 138, 86, 9, 0x50020000},
    {kResolutionEdit, kClassEdit, "%d", 93, 137, 21, 11, 0x50810000},
    {kResolutionBar, kClassScrollBar, "ContrastScroll", 4, 148, 111, 9, 0x50010000},
    {kAutoBackgroundCheckBox, kClassButton, "Auto &Background", 122, 116, 80, 12, 0x50030002},
    {kInverseCheckBox, kClassButton, "&Inverse Image", 122, 132, 80, 12, 0x50010002},
    {kMirrorCheckBox, kClassButton, "Mirr&or Image", 122, 148, 80, 12, 0x50010002},
    {kImageSizeLabel, kClassStatic, "Image Size (byte) and zoomed unit", 3, 172, 196, 8, 0x50020000},
    {kImageSizeText, kClassStatic, "", 4, 182, 196, 8, 0x50000000},
    {kCorrectionNoticeText, kClassStatic, "", 4, 192, 196, 8, 0x50000000},
    {kPrescanButton, kClassButton, "&Prescan", 70, 213, 64, 16, 0x50030000},
    {IDOK, kClassButton, "&Scan", 6, 213, 64, 16, 0x50010001},
    {IDCANCEL, kClassButton, "Cancel", 134, 213, 64, 16, 0x50010000},
    {kUnaddressedControl, kClassStatic, "ScanSeparator", 204, 0, 2, 243, 0x50000004},
    {kPageFrame, kClassStatic, "ScanFrame", 207, 0, 153, 243, 0x50000009},
};

// Labels, then buttons, then the value texts, which start out empty. Each value shares the y of
// its label, at 9, 26 and 44. The labels end at x = 87 (16 + 71, 1 + 86, 22 + 65) and the values
// begin at 89, so a label made wider has to grow to the left.
constexpr ControlSpec kHardwareInfoControls[] = {
    {kModelLabel, kClassStatic, "Scanner Model :", 16, 9, 71, 12, 0x50000002},
    {kDateCodeLabel, kClassStatic, "Firmware Date Code :", 1, 26, 86, 12, 0x50020002},
    {kCurrentErrorLabel, kClassStatic, "Current Error :", 22, 44, 65, 12, 0x50020002},
    {IDOK, kClassButton, "&Ok", 13, 70, 50, 14, 0x50030001},
    {kClearErrorButton, kClassButton, "Clear Error", 96, 70, 50, 14, 0x50010000},
    {kModelText, kClassStatic, "", 89, 9, 66, 12, 0x50000000},
    {kDateCodeText, kClassStatic, "", 89, 26, 66, 12, 0x50000000},
    {kCurrentErrorText, kClassStatic, "", 89, 44, 66, 12, 0x50000000},
};

// Rows are not in screen order: the text at y = 3 comes last and the button at y = 50 second. The
// version line has an id of its own, while the two fixed texts share kUnaddressedControl and
// cannot be told apart by id.
constexpr ControlSpec kAboutControls[] = {
    {kVersionLine, kClassStatic, "Version %s", 2, 14, 183, 9, 0x50000001},
    {IDOK, kClassButton, "Ok", 64, 50, 53, 15, 0x50010000},
    {kUnaddressedControl, kClassStatic, "Copyright (c) 1992 DODE. All rights reserved.", 10, 26, 166, 21, 0x50000001},
    {kUnaddressedControl, kClassStatic, "DODE DOZ300U scanner driver.", 2, 3, 183, 9, 0x50000001},
};

// The contrast edit field comes before its label in the tab order.
constexpr ControlSpec kMoreControls[] = {
    {kBrightnessLabel, kClassStatic, "&Brightness (%d..%d)", 6, 14, 86, 9, 0x50000000},
    {kBrightnessEdit, kClassEdit, "%d", 95, 12, 21, 11, 0x50810000},
    {kBrightnessBar, kClassScrollBar, "", 6, 24, 111, 9, 0x50010000},
    {kContrastEdit, kClassEdit, "%d", 96, 42, 21, 12, 0x50810000},
    {kContrastLabel, kClassStatic, "&Contrast (%d..%d)", 6, 45, 86, 9, 0x50000000},
    {kContrastBar, kClassScrollBar, "", 6, 55, 111, 9, 0x50030000},
    {IDOK, kClassButton, "OK", 8, 75, 40, 16, 0x50010000},
    {IDCANCEL, kClassButton, "Cancel", 75, 75, 40, 16, 0x50010000},
};

}  // namespace

// The width of 360 is shared out in the table: controls up to the separator at 204, then the page
// frame from 207, which is 153 wide and ends at exactly 360. Separator and frame are both as high
// as the dialog, 243, so a new dialog size has to change those rows too.
std::vector<BYTE> SettingsDialogTemplate() {
  return BuildDialogTemplate(
      {"DODE DOZ300U Scanner Driver", 16, 22, 360, 243, 0x80C80040, kFontSize, kFontFace, kSettingsControls});
}

// The number of controls is not written down: the span takes it from the array, here 8, so a row
// added to the table is counted by itself.
std::vector<BYTE> HardwareInfoDialogTemplate() {
  return BuildDialogTemplate(
      {"Hardware information", 12, 37, 158, 90, 0x80C800C0, kFontSize, kFontFace, kHardwareInfoControls});
}

std::vector<BYTE> AboutDialogTemplate() {
  return BuildDialogTemplate({"About Scanner", 10, 35, 187, 68, 0x80C800C0, kFontSize, kFontFace, kAboutControls});
}

std::vector<BYTE> MoreDialogTemplate() {
  return BuildDialogTemplate({"More", 12, 30, 124, 100, 0x80C800C0, kFontSize, kFontFace, kMoreControls});
}

}  // namespace driver
