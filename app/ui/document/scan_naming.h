// How the page names the scans it writes: a pattern of the user's with {n} standing for the scan's
// number, and the extension of the chosen format. Every format the host can write is offered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/images/image_writer.h"

namespace app::ui {

struct ScanNaming {
  host::ImageFormat format = host::ImageFormat::kPng;
  std::string pattern = "scan-{n}";
};

inline constexpr std::string_view kNumberField = "{n}";
inline constexpr std::size_t kMaxPatternLength = 64;

// Why the pattern cannot name a file of the output directory, or nothing when it can: it holds {n}
// once, and only letters, digits, spaces and - _ . , ( ) +, so it can name no other directory and
// no hidden file.
std::optional<std::string> CheckNamePattern(std::string_view pattern);

// The name of scan `number` (1 to 9999, four digits): "scan-{n}" in PNG gives "scan-0001.png".
std::string ScanFileName(const ScanNaming& naming, int number);

// The pattern as a numbered series takes it: what stands before the number, and after it with the
// format's extension.
struct ScanSeries {
  std::string prefix;
  std::string suffix;
};
ScanSeries SeriesOf(const ScanNaming& naming);

// The formats offered, by the names the command line takes for them.
std::vector<std::string> OfferedFormatNames();

// Why a file of `format` cannot hold a scan of `bitsPerPixel` (1: line art and halftone, 8: gray),
// in words for the page; nothing when it can.
std::optional<std::string> WhyFormatCannotHold(host::ImageFormat format, int bitsPerPixel);
// The format a scan of that depth is written in: the chosen one when it can hold the scan, else PNG,
// which holds every scan without loss. A scan is never refused for the format chosen beforehand.
host::ImageFormat FormatForScan(host::ImageFormat chosen, int bitsPerPixel);

}  // namespace app::ui
