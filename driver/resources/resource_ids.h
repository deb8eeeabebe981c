// Every id of the module's resources, named once: the dialog templates and their controls, the
// identity resources and the string table. The templates, the dialog procedures, the host, the
// tools and the tests use these names; the host and tools see them through driver/abi.h.
#pragma once

#include "win16/types.h"

namespace driver {

// Dialog templates.
inline constexpr WORD kSettingsDialogId = 1000;
inline constexpr WORD kHardwareInfoDialogId = 1001;
inline constexpr WORD kAboutDialogId = 1002;
inline constexpr WORD kMoreDialogId = 1003;

// The identity resources, of the module's own type: the description that the settings dialog
// reads, and a second record that the module carries for its host.
inline constexpr WORD kIdentityResourceType = 768;
inline constexpr WORD kIdentityResourceId = 1;
inline constexpr WORD kVendorResourceId = 2;

// The id of the template texts that nothing addresses.
inline constexpr INT16 kUnaddressedControl = -1;

// Controls of the settings dialog. Its Scan and Cancel buttons are the platform's IDOK and IDCANCEL.
// The host alone serves the parameter sets, the page size, the image size texts and the page frame.
inline constexpr INT16 kParametersGroup = 1001;
inline constexpr INT16 kParametersCombo = 1002;
inline constexpr INT16 kSaveParametersButton = 1003;
inline constexpr INT16 kRemoveParametersButton = 1004;
inline constexpr INT16 kAboutButton = 1011;
inline constexpr INT16 kMoreButton = 1013;
inline constexpr INT16 kScanModeLabel = 901;
inline constexpr INT16 kScanModeCombo = 902;
inline constexpr INT16 kPageSizeCombo = 1051;
inline constexpr INT16 kScaleLabel = 811;
inline constexpr INT16 kScaleEdit = 812;
inline constexpr INT16 kScaleBar = 813;
inline constexpr INT16 kResolutionLabel = 801;
inline constexpr INT16 kResolutionEdit = 802;
inline constexpr INT16 kResolutionBar = 803;
inline constexpr INT16 kAutoBackgroundCheckBox = 820;
inline constexpr INT16 kInverseCheckBox = 821;
inline constexpr INT16 kMirrorCheckBox = 822;
inline constexpr INT16 kImageSizeLabel = 1042;
inline constexpr INT16 kImageSizeText = 1043;
inline constexpr INT16 kCorrectionNoticeText = 1044;  // also tells the user a typed value was corrected
inline constexpr INT16 kPrescanButton = 1021;
inline constexpr INT16 kPageFrame = 1031;  // the host's page window lives in it

// Controls of the hardware information dialog; its OK button is IDOK, and it has no Cancel.
inline constexpr INT16 kModelLabel = 980;
inline constexpr INT16 kModelText = 981;
inline constexpr INT16 kDateCodeLabel = 982;
inline constexpr INT16 kDateCodeText = 983;
inline constexpr INT16 kCurrentErrorLabel = 984;
inline constexpr INT16 kCurrentErrorText = 985;
inline constexpr INT16 kClearErrorButton = 986;

// Controls of the About dialog; its OK button is IDOK.
inline constexpr INT16 kVersionLine = 850;

// Controls of the brightness and contrast dialog; its buttons are IDOK and IDCANCEL.
inline constexpr INT16 kBrightnessLabel = 840;
inline constexpr INT16 kBrightnessEdit = 841;
inline constexpr INT16 kBrightnessBar = 842;
inline constexpr INT16 kContrastLabel = 830;
inline constexpr INT16 kContrastEdit = 831;
inline constexpr INT16 kContrastBar = 832;

// The string table.
inline constexpr WORD kStringTitle = 1;
inline constexpr WORD kStringModelName = 2;
inline constexpr WORD kStringVersionFormat = 3;  // carried without a user
inline constexpr WORD kStringRangeFormat = 4;    // carried without a user
inline constexpr WORD kStringScannerReady = 5;
inline constexpr WORD kStringScannerNotReady = 6;
inline constexpr WORD kStringTransmissionError = 7;
inline constexpr WORD kStringScannerError = 8;  // carried without a user
inline constexpr WORD kStringDriverError = 9;   // carried without a user
// The names of the scan modes, in mode order: the name of mode m is kStringLineArt + m.
inline constexpr WORD kStringLineArt = 10;
inline constexpr WORD kStringHalftone8x8Fatting = 11;
inline constexpr WORD kStringHalftone4x4Fatting = 12;
inline constexpr WORD kStringHalftone4x4Bayer = 13;
inline constexpr WORD kStringHalftone4x4Vertical = 14;
inline constexpr WORD kStringGrayscale = 15;
// The scanner's current error, as the hardware information dialog names it.
inline constexpr WORD kStringCommandError = 16;
inline constexpr WORD kStringUnknownCommand = 17;
inline constexpr WORD kStringParameterError = 18;
inline constexpr WORD kStringIllegalWindow = 19;
inline constexpr WORD kStringScalingError = 20;  // carried without a user: reported as a command error
inline constexpr WORD kStringPaperJam = 21;
inline constexpr WORD kStringHardwareFailure = 22;
inline constexpr WORD kStringUnknownError = 23;
inline constexpr WORD kStringNoError = 24;
inline constexpr WORD kStringDateCodeFormat = 25;
inline constexpr WORD kStringDeviceMissing = 26;
// The outcomes of a scan and of a prescan: stopped, aborted, out of memory.
inline constexpr WORD kStringScanStopped = 27;
inline constexpr WORD kStringScanAborted = 28;
inline constexpr WORD kStringScanOutOfMemory = 29;
inline constexpr WORD kStringPrescanStopped = 30;
inline constexpr WORD kStringPrescanAborted = 31;
inline constexpr WORD kStringPrescanOutOfMemory = 32;
// The device error reports, in the order of their codes: code c shows kStringClearErrorFailed + c.
inline constexpr WORD kStringClearErrorFailed = 33;
inline constexpr WORD kStringOpenDeviceFailed = 34;
inline constexpr WORD kStringSetResolutionFailed = 35;
inline constexpr WORD kStringSetScaleFailed = 36;
inline constexpr WORD kStringSetParametersFailed = 37;
inline constexpr WORD kStringInquireCommandFailed = 38;
inline constexpr WORD kStringInquireDataFailed = 39;
inline constexpr WORD kStringResetCommandFailed = 40;
inline constexpr WORD kStringImageDataFailed = 41;
// The table has no gaps between these two.
inline constexpr WORD kFirstString = kStringTitle;
inline constexpr WORD kLastString = kStringImageDataFailed;

}  // namespace driver
