// The commands the driver sends, as formats for wvsprintf. Each is ESC, then either "E" alone or
// "*", a group letter, an optional number and the capital letter that names the command.
#pragma once

namespace driver::command {

inline constexpr const char* kReset =
    "\x1b"
    "E";
inline constexpr const char* kClearError = "\x1b*oE";
inline constexpr const char* kStartScan = "\x1b*f0S";

inline constexpr const char* kInquireValue = "\x1b*s%dE";
inline constexpr const char* kInquireMinimum = "\x1b*s%dL";
inline constexpr const char* kInquireMaximum = "\x1b*s%dH";

inline constexpr const char* kResolution = "\x1b*a%dR";
inline constexpr const char* kResolutionSecond = "\x1b*a%dS";
inline constexpr const char* kWindowLeft = "\x1b*a%dX";
inline constexpr const char* kWindowTop = "\x1b*a%dY";
inline constexpr const char* kWindowWidth = "\x1b*a%dP";
inline constexpr const char* kWindowHeight = "\x1b*a%dQ";
inline constexpr const char* kDataTypeLineArt = "\x1b*a0T";
inline constexpr const char* kDataTypeHalftone = "\x1b*a3T";
inline constexpr const char* kDataTypeGray = "\x1b*a4T";
inline constexpr const char* kGrayDepth = "\x1b*a8G";
inline constexpr const char* kHalftonePattern = "\x1b*a%dJ";
inline constexpr const char* kAutoBackground = "\x1b*a%dB";
inline constexpr const char* kPolarity = "\x1b*a%dI";
inline constexpr const char* kMirror = "\x1b*a%dM";
inline constexpr const char* kScale = "\x1b*a%dE";
inline constexpr const char* kScaleSecond = "\x1b*a%dF";
inline constexpr const char* kBrightness = "\x1b*a%dL";
inline constexpr const char* kContrast = "\x1b*a%dK";

// Parameter numbers of the inquiries.
inline constexpr short kModelIdentification = 3;
inline constexpr short kFirmwareDate = 4;
inline constexpr short kErrorStatus = 257;
inline constexpr short kCurrentError = 259;
inline constexpr short kLineInquiryFirst = 1024;  // asked before each scan, not used
inline constexpr short kBytesPerLine = 1025;
inline constexpr short kLineInquiryLast = 1026;  // asked before each scan, not used

}  // namespace driver::command
